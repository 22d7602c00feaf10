#include "preset/PresetState.h"

#include <algorithm>
#include <cstring>

namespace DSP::PresetState {

namespace {

// A field always keeps at least one zero byte, so a reader never runs past its end.
void PutText(std::span<std::uint8_t> field, const String& text)
{
    if (field.empty())
        return;
    const std::size_t count = std::min<std::size_t>(text.Length(), field.size() - 1);
    std::memcpy(field.data(), text.c_str(), count);
}

String TakeText(std::span<const std::uint8_t> field)
{
    if (field.empty())
        return String("");
    return String(reinterpret_cast<const char*>(field.data()), static_cast<unsigned>(field.size() - 1));
}

} // namespace

PresetState::PresetState(ElementHost* host, ChannelConfig config, unsigned textCount, unsigned pathFieldBytes,
    unsigned secondFieldBytes, float sampleRate, unsigned furtherFieldBytes)
    : ElementDispatcher(host, String("PresetState"), sampleRate, config)
    , further_(textCount)
    , textCount_(textCount)
    , pathFieldBytes_(pathFieldBytes)
    , secondFieldBytes_(secondFieldBytes)
    , furtherFieldBytes_(furtherFieldBytes)
{
    CompleteParamRegistration();
}

Signal<>& PresetState::getChangedSignal()
{
    if (!changed_)
        changed_ = std::make_unique<Signal<>>();
    return *changed_;
}

unsigned PresetState::GetExtraBytesSize() const
{
    return pathFieldBytes_ + secondFieldBytes_ + furtherFieldBytes_ * textCount_;
}

void PresetState::WriteDefaultExtraBytes(std::span<std::uint8_t> buffer)
{
    if (buffer.size() != GetExtraBytesSize())
        return;
    std::fill(buffer.begin(), buffer.end(), 0);
    if (labelIsDefault_)
        PutText(buffer.subspan(0, pathFieldBytes_), label_);
}

void PresetState::WriteExtraBytes(std::span<std::uint8_t> buffer)
{
    if (buffer.size() != GetExtraBytesSize())
        return;
    std::fill(buffer.begin(), buffer.end(), 0);
    PutText(buffer.subspan(0, pathFieldBytes_), path_);
    PutText(buffer.subspan(pathFieldBytes_, secondFieldBytes_), second_);
    for (unsigned i = 0; i < textCount_; ++i)
        PutText(buffer.subspan(pathFieldBytes_ + secondFieldBytes_ + i * furtherFieldBytes_, furtherFieldBytes_),
            further_[i]);
}

void PresetState::ReadExtraBytes(std::span<const std::uint8_t> buffer)
{
    if (buffer.size() != GetExtraBytesSize())
        return;
    path_ = TakeText(buffer.subspan(0, pathFieldBytes_));
    second_ = TakeText(buffer.subspan(pathFieldBytes_, secondFieldBytes_));
    for (unsigned i = 0; i < textCount_; ++i)
        further_[i] = TakeText(
            buffer.subspan(pathFieldBytes_ + secondFieldBytes_ + i * furtherFieldBytes_, furtherFieldBytes_));
    emitChanged();
}

} // namespace DSP::PresetState
