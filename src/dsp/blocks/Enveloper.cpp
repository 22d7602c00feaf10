/*
 * Computes an envelope by sending each sample through two allpass chains and taking the root of
 * the sum of their squared outputs. Coefficients and filter memory live together in Impl, which
 * exists only after Create or a copy from a created object. Process dereferences it unchecked, so
 * Create has to come first, while Reset accepts its absence.
 */
#include "dsp/blocks/Enveloper.h"

#include <array>
#include <cmath>

namespace DSP {
namespace {

constexpr int kStages = 4;

// Squared coefficients of the two allpass chains of an eighth-order polyphase Hilbert transformer, in the
// order a sample passes them. The first chain sees the input one sample late.
constexpr std::array<float, kStages> kDelayedChain = {0.9974992275f, 0.9765975475f, 0.8762184978f, 0.4794009030f};
constexpr std::array<float, kStages> kDirectChain = {0.9905991554f, 0.9453496337f, 0.7330288887f, 0.1617584974f};

struct Stage {
    float coefficient = 0.0f;
    float output1 = 0.0f, output2 = 0.0f;
    float input1 = 0.0f, input2 = 0.0f;

    // Computes y[n] = c * (u[n] + y[n-2]) - u[n-2], which has unit gain at every frequency and
    // changes only the phase. With c = 0.5, an impulse gives 0.5, 0, -0.75, 0, -0.375. The older
    // values must be shifted before the newer ones overwrite them.
    float step(float u) noexcept
    {
        const float y = (output2 + u) * coefficient - input2;
        input2 = input1;
        input1 = u;
        output2 = output1;
        output1 = y;
        return y;
    }
    void clear() noexcept { output1 = output2 = input1 = input2 = 0.0f; }
};

} // namespace

struct Enveloper::Impl {
    std::array<Stage, kStages> delayed;
    std::array<Stage, kStages> direct;
    float previousInput = 0.0f;

    void clear() noexcept
    {
        for (int s = 0; s < kStages; ++s) {
            delayed[s].clear();
            direct[s].clear();
        }
        previousInput = 0.0f;
    }
};

Enveloper::Enveloper() = default;
Enveloper::~Enveloper() = default;

// Clones the Impl, because copying the shared_ptr alone would make both objects advance the same
// filter state.
Enveloper::Enveloper(const Enveloper& other)
    : impl_(other.impl_ ? std::make_shared<Impl>(*other.impl_) : nullptr)
{
}

// Reuses an existing Impl, so assignment allocates only when this object has none and the other
// does.
Enveloper& Enveloper::operator=(const Enveloper& other)
{
    if (this == &other)
        return *this;
    if (!other.impl_)
        impl_.reset();
    else if (impl_)
        *impl_ = *other.impl_;
    else
        impl_ = std::make_shared<Impl>(*other.impl_);
    return *this;
}

void Enveloper::Create()
{
    impl_ = std::make_shared<Impl>();
    for (int s = 0; s < kStages; ++s) {
        impl_->delayed[s].coefficient = kDelayedChain[s];
        impl_->direct[s].coefficient = kDirectChain[s];
    }
}

void Enveloper::Reset() noexcept
{
    if (impl_)
        impl_->clear();
}

float Enveloper::Process(float x) noexcept
{
    Impl& s = *impl_;
    float a = s.previousInput;
    float b = x;
    for (int stage = 0; stage < kStages; ++stage) {
        a = s.delayed[stage].step(a);
        b = s.direct[stage].step(b);
    }
    // Stored only after the chains have run, so that the delayed chain gets the sample of the call
    // before.
    s.previousInput = x;
    return std::sqrt(a * a + b * b);
}

} // namespace DSP
