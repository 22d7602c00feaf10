// The controls' clipboard as other programs see it: headless, and on a real X server read with xclip.

#include "ui/native/SystemClipboard.h"
#include "base/Clipboard.h"
#include "platform/HeadlessWindowSystem.h"
#include "platform/RunLoop.h"
#include "platform/WindowSystem.h"
#include "support/CommandOutput.h"
#include "ui/native/PlatformSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>
#include <vector>

namespace {

using Util::Clipboard;

// Shared by both tests. The name given here is also the format name under which the window system
// offers the private bytes, as the lookups through TypeName show.
const unsigned kValueType = Clipboard::MakeTypeId(String("Halvorn_Audio_KnobValue"), 0x48764141u);

std::vector<std::uint8_t> floatBytes(float value)
{
    std::vector<std::uint8_t> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

// A missing format reads as "(none)", which keeps it apart from a format that is present but
// empty.
std::string text(const std::optional<std::vector<std::uint8_t>>& bytes)
{
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("(none)");
}

TEST(SystemClipboard, CopiesReachTheWindowSystemAndOtherProgramsTextsComeBack)
{
    Platform::HeadlessWindowSystem system{Platform::RunLoop::shared()};
    Platform::WindowSystem::install(&system);
    UI::Native::initializePlatformSupport();

    // One copy carries two forms, the exact bytes for our own controls and a rounded or plain text
    // for other programs.
    Clipboard::SetData(checked_value<unsigned>(kValueType), floatBytes(0.75f), String("0.75000"));
    EXPECT_EQ(text(system.getClipboard("UTF8_STRING")), "0.75000");
    EXPECT_EQ(system.getClipboard(Clipboard::TypeName(kValueType).ToStdString()), floatBytes(0.75f));
    EXPECT_TRUE(Clipboard::HasData(kValueType)) << "our own copy is still current";

    // Another program copies a text: it replaces ours, private form and all.
    system.setClipboard({{"UTF8_STRING", {'-', '1', '2'}}});
    EXPECT_EQ(Clipboard::GetText(), String("-12"));
    EXPECT_FALSE(Clipboard::HasData(kValueType));
    EXPECT_EQ(Clipboard::GetText(), String("-12")) << "read again, the same";

    // Emptied out there, ours stays.
    Clipboard::SetData({}, {}, String("kept"));
    system.setClipboard({});
    EXPECT_EQ(Clipboard::GetText(), String("kept"));
    Clipboard::Clear();
    // The window system is a local object, so it is uninstalled before it goes out of scope. The
    // clipboard is cleared on both sides of that, so that no text is left for the next test.
    Platform::WindowSystem::install(nullptr);
    Clipboard::Clear();
}

// Needs an X server: ctest runs this program under tests/support/with-xvfb.
TEST(SystemClipboard, XclipReadsACopiedValueAndWePasteWhatItCopies)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X display; run under tests/support/with-xvfb";
    auto system = Platform::openX11WindowSystem(Platform::RunLoop::shared());
    ASSERT_TRUE(system);
    Platform::WindowSystem::install(system.get());
    UI::Native::initializePlatformSupport();
    const auto whilePumping = [&system](const std::string& command) {
        // While xclip reads the selection, this process owns it and has to answer the request. The
        // command therefore runs on a second thread while this one keeps serving events; waiting
        // for it directly would leave both sides stuck. The async policy matters: a deferred task
        // would never become ready in the loop below.
        auto output = std::async(std::launch::async, [command] { return TestSupport::commandOutput(command); });
        while (output.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
            system->processEvents(10);
        return output.get();
    };

    Clipboard::SetData(checked_value<unsigned>(kValueType), floatBytes(0.123456789f), String("0.12346"));
    EXPECT_EQ(whilePumping("xclip -o -selection clipboard"), "0.12346");
    const std::string typeName = Clipboard::TypeName(kValueType).ToStdString();
    // The bytes keep what the text rounds away: 0.123456789f is 0x3DFCD6EA, stored lowest byte
    // first as ea d6 fc 3d.
    EXPECT_EQ(
        whilePumping("xclip -o -selection clipboard -t " + typeName + " | od -An -tx1 | tr -d ' \\n'"), "ead6fc3d")
        << "the float's four bytes, little-endian";

    // Run in the background with its output redirected, so that the call need not wait for xclip,
    // which must stay alive to serve the text.
    TestSupport::commandOutput("printf '440' | xclip -i -selection clipboard -loops 1 >/dev/null 2>&1 &");
    // xclip takes the selection in its own time; ask until its text arrives.
    String pasted;
    for (int attempt = 0; attempt < 200 && pasted != String("440"); ++attempt) {
        system->processEvents(10);
        pasted = Clipboard::GetText();
    }
    EXPECT_EQ(pasted, String("440"));
    // The foreign text has replaced our copy, so the private value must no longer be offered
    // beside it.
    EXPECT_FALSE(Clipboard::HasData(kValueType));
    Platform::WindowSystem::install(nullptr);
    Clipboard::Clear();
}

} // namespace
