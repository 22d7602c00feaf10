#pragma once

#include "base/String.h"
#include "dsp/blocks/ChannelConfig.h"
#include "dsp/framework/ElementImpl.h"

#include <any>
#include <cstdint>
#include <functional>

namespace DSP {
class DSPCommand;
class ElementHost;
} // namespace DSP

namespace DSP::Meter {

/// Connects one result stream to the element that produces it: the host, command posting, sample
/// rate and channels. Owned by the stream's delegate. Built on the UI thread; `getHost` and
/// `getTimeOffset` are also asked on the audio thread when a result is stamped.
class MeterDSPHolder {
public:
    explicit MeterDSPHolder(String name)
        : name(std::move(name))
    {
    }
    MeterDSPHolder(const MeterDSPHolder&) = delete;
    MeterDSPHolder& operator=(const MeterDSPHolder&) = delete;
    virtual ~MeterDSPHolder() = default;

    virtual ElementHost* getHost() = 0;
    virtual bool isElementActive(unsigned side) const = 0;
    virtual void postCommand(DSPCommand* command) = 0;
    /// Replaces the element as the receiver of posted commands (tests and embedding elements).
    virtual void setCommandPoster(std::function<void(DSPCommand*)> poster) = 0;
    virtual std::int64_t getSampleRate() const = 0;
    virtual unsigned getNumChannels() const = 0;
    virtual ChannelConfig getChannelConfig() const = 0;
    virtual std::uint32_t getTimeOffset() const = 0;
    /// The element pointer, typed as the stream's element type.
    virtual std::any getElement() const = 0;

    const String name;
};

/// The holder over an element of type `E`, which derives from `DSP::ElementImpl`.
template <class E> class MeterDSPHolderImpl final : public MeterDSPHolder {
public:
    MeterDSPHolderImpl(String name, E* element)
        : MeterDSPHolder(std::move(name))
        , element_(element)
    {
    }

    ElementHost* getHost() override { return impl()->GetHost(); }
    bool isElementActive(unsigned side) const override { return impl()->IsActive(side); }
    void postCommand(DSPCommand* command) override
    {
        if (poster_)
            poster_(command);
        else
            impl()->PostCommand(command);
    }
    void setCommandPoster(std::function<void(DSPCommand*)> poster) override { poster_ = std::move(poster); }
    std::int64_t getSampleRate() const override { return static_cast<std::int64_t>(impl()->GetSampleRate()); }
    unsigned getNumChannels() const override { return GetChannelCount(impl()->GetChannelConfig()); }
    ChannelConfig getChannelConfig() const override { return impl()->GetChannelConfig(); }
    std::uint32_t getTimeOffset() const override { return impl()->GetTimeOffset(); }
    std::any getElement() const override { return std::any(element_); }

private:
    ElementImpl* impl() const { return element_; }

    E* element_ = nullptr;
    std::function<void(DSPCommand*)> poster_;
};

} // namespace DSP::Meter
