#include "ui/native/SystemClipboard.h"

#include "platform/WindowSystem.h"

#include <utility>
#include <vector>

namespace UI::Native {

void SystemClipboard::Publish(const Util::ClipboardContents& contents)
{
    Platform::WindowSystem* system = Platform::WindowSystem::get();
    if (system == nullptr)
        return;
    std::vector<Platform::WindowSystem::ClipboardEntry> entries;
    for (const auto& [typeName, bytes] : contents.data)
        entries.push_back({typeName.ToStdString(), bytes});
    const std::string text = contents.hasText ? contents.text.ToStdString() : std::string();
    if (contents.hasText)
        entries.push_back({kTextType, std::vector<std::uint8_t>(text.begin(), text.end())});
    if (system->setClipboard(std::move(entries))) {
        publishedText_ = text;
        published_ = true;
    }
}

bool SystemClipboard::Fetch(Util::ClipboardContents& contents)
{
    Platform::WindowSystem* system = Platform::WindowSystem::get();
    if (system == nullptr)
        return false;
    const auto bytes = system->getClipboard(kTextType);
    // Nothing readable out there (or nobody answered in time): what we hold is all there is.
    if (!bytes || bytes->empty())
        return false;
    const std::string text(bytes->begin(), bytes->end());
    if (published_ && text == publishedText_)
        return false;
    contents = Util::ClipboardContents();
    contents.hasText = true;
    contents.text = String(text.c_str());
    // The next read sees the same text again: take it as current instead of replacing ours each time.
    publishedText_ = text;
    published_ = true;
    return true;
}

void SystemClipboard::install()
{
    static SystemClipboard backend;
    Util::Clipboard::SetBackend(&backend);
}

} // namespace UI::Native
