/*
 * Turns frequencies into fractional point positions by sending the frequency and both ends of the
 * range through one warping and interpolating linearly between the warped ends. The range lives in
 * two parameters, and a change of either, from wherever it comes, is passed on as a change of the
 * scale. Setting both ends together mutes that path, so listeners hear one announcement after the
 * pair is complete instead of one on a half-written range.
 */
#include "ui/meters/FreqScale.h"

#include <cmath>

namespace UI {

namespace {

// Half a point on either side of the end points, a hair short of a half so that the ends round inwards.
constexpr double kHalfPoint = 0.4999;
// Arguments of a logarithm this close to zero give a fixed, very low value instead of minus infinity.
constexpr double kTiny = 1e-36;

bool nearZero(double x) { return x > -kTiny && x < kTiny; }

} // namespace

FreqScale::FreqScale(String name)
    : Object(std::move(name))
    // Made with their values as defaults, then given the real defaults: the range reads inverted (1 over 0)
    // until an owner sets one.
    , maxFrequency_(std::make_shared<Controller::FloatParamMemory>(String(), 0.0f, value_range<float>{0.0f, kMaxHz}))
    , minFrequency_(std::make_shared<Controller::FloatParamMemory>(String(), 1.0f, value_range<float>{0.0f, kMaxHz}))
{
    // The defaults are set before the connections are made, so nothing here can reach `changed_`.
    maxFrequency_->SetDefault(kMaxHz);
    minFrequency_->SetDefault(20.0f);
    maxConnection_ = maxFrequency_->ValueChangedSignal().connect(this, [this](float) { onParamChanged(); });
    minConnection_ = minFrequency_->ValueChangedSignal().connect(this, [this](float) { onParamChanged(); });
}

FreqScale::~FreqScale() = default;

void FreqScale::setMode(int mode)
{
    if (mode >= kModeCount || mode == mode_)
        return;
    mode_ = mode;
    changed_.emit();
    modeChanged_.emit();
}

void FreqScale::setSize(int pixels)
{
    if (pixels > 0)
        size_ = pixels;
}

int FreqScale::pointCount() const
{
    if (pointSpacing == 0)
        return 0;
    // One point fewer than the rounded-down (size + 1) / spacing: 100 pixels at spacing 4 give 97
    // / 4 = 24 points.
    return (size_ - pointSpacing + 1) / pointSpacing;
}

void FreqScale::setRange(std::pair<float, float> lowHigh, bool force)
{
    const auto [low, high] = lowHigh;
    if (!force) {
        const float currentMin = minFrequency_->Get();
        const float currentMax = maxFrequency_->Get();
        // Written as a negated comparison so that a NaN end also counts as inverted.
        const bool currentInverted = !(currentMax >= currentMin);
        if (currentInverted && high < low)
            return;
        if (low == currentMin && high == currentMax)
            return;
    }
    // This holds even with `force`: 100 to 100.5 Hz is refused, while an inverted pair passes on
    // to the branch below.
    if (high >= low && high - low < 1.0f)
        return;

    // The earlier state is put back afterwards, not simply cleared, so a mute already in force
    // survives this call.
    const bool wasMuted = std::exchange(muted_, true);
    if (high >= low) {
        Controller::SetWithGesture<float>(*maxFrequency_, high);
        Controller::SetWithGesture<float>(*minFrequency_, low);
    } else {
        Controller::SetWithGesture<float>(*minFrequency_, 1.0f);
        Controller::SetWithGesture<float>(*maxFrequency_, 0.0f);
    }
    muted_ = wasMuted;
    changed_.emit();
}

double FreqScale::warp(int mode, double f)
{
    switch (mode) {
    case Linear:
        return f;
    case Mel: {
        const double x = 1.0 + f / 700.0;
        return nearZero(x) ? -1.12701048e38 : 1127.01048 * std::log(x);
    }
    case Bark: {
        // The logarithm of r + sqrt(r * r + 1) is the inverse hyperbolic sine of r: 600 Hz gives 6
        // * asinh(1), about 5.29.
        const double r = f / 600.0;
        const double x = r + std::sqrt(r * r + 1.0);
        return nearZero(x) ? -6e35 : 6.0 * std::log(x);
    }
    case LogPlus100:
        return nearZero(f + 100.0) ? -1e35 : std::log(f + 100.0);
    case LogPlus20:
        return nearZero(f + 20.0) ? -1e35 : std::log(f + 20.0);
    case Log:
        return nearZero(f) ? -1e35 : std::log(f);
    default:
        return 0.0;
    }
}

double FreqScale::freqToPosition(double frequencyHz) const
{
    // With 24 points the span is 23.9998, so the ends land on -0.4999 and 23.4999 and round to
    // points 0 and 23.
    const double span = (pointSpacing != 0 ? double(pointCount() - 1) : -1.0) + kHalfPoint + kHalfPoint;
    const double minimum = minFrequency_->Get();
    const double maximum = maxFrequency_->Get();
    if (mode_ == Linear) {
        if (minimum == maximum)
            return -kHalfPoint;
        return span * (frequencyHz - minimum) / (maximum - minimum) - kHalfPoint;
    }
    if (mode_ < Mel || mode_ > Log)
        return 0.0;
    const double g = warp(mode_, frequencyHz);
    const double h = warp(mode_, minimum);
    const double l = warp(mode_, maximum);
    // Ends that warp to the same value would divide by zero below, so every frequency goes to the
    // start of the axis.
    if (h == l)
        return -kHalfPoint;
    return span * (g - h) / (l - h) - kHalfPoint;
}

void FreqScale::onParamChanged()
{
    if (!muted_)
        changed_.emit();
}

} // namespace UI
