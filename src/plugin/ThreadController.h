#pragma once

#include "base/CriticalSection.h"
#include "base/String.h"

#include <cstdint>
#include <memory>

/// The two locks of one instance: the processing section, held by requests of the audio context, and the UI
/// section, held by requests of the UI context. Both are recursive, so a request that calls the host and is
/// re-entered on the same thread does not deadlock. A path that needs both takes the processing section first.
/// Any thread.
class ThreadController {
public:
    explicit ThreadController(const String& name);
    virtual ~ThreadController();
    ThreadController(const ThreadController&) = delete;
    ThreadController& operator=(const ThreadController&) = delete;

    /// Context 1 is the UI context; every other index, valid or not, means processing.
    Atomic::CriticalSection* getLock(std::uint32_t context) const;

    Atomic::CriticalSection& processingSection() const { return *processing_; }
    Atomic::CriticalSection& uiSection() const { return *ui_; }
    /// The UI section for holders that may outlive the instance (its UI code token).
    const std::shared_ptr<Atomic::CriticalSection>& sharedUISection() const { return ui_; }
    const String& getName() const { return name_; }

    static constexpr std::uint32_t kProcessingContext = 0;
    static constexpr std::uint32_t kUIContext = 1;

private:
    String name_;
    std::shared_ptr<Atomic::CriticalSection> processing_;
    std::shared_ptr<Atomic::CriticalSection> ui_;
};
