#pragma once

#include "base/CriticalSection.h"

namespace DSP {

/// Holds a critical section for one scope, so that every exit path, exceptions included, gives
/// it back.
class ScopedSection {
public:
    explicit ScopedSection(Atomic::CriticalSection& section) : section_(section) { section_.Lock(); }
    ~ScopedSection() { section_.Unlock(); }
    ScopedSection(const ScopedSection&) = delete;
    ScopedSection& operator=(const ScopedSection&) = delete;

private:
    Atomic::CriticalSection& section_;
};

} // namespace DSP
