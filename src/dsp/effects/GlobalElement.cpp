/*
 * Binds each instance-wide setting to a member variable under a fixed parameter number and name.
 * No change callbacks are given, so a new value has no effect here beyond its storage, and readers
 * have to look at it there.
 */
#include "dsp/effects/GlobalElement.h"

namespace DSP::LoomcraftElements {

namespace {
// Labels are picked by position, so their order gives the stored numbers their meaning, and the
// default 1 is "100".
const char* const kHistoryDepthLabels[] = {"50", "100", "500", "Unlimited"};
const char* const kPitchOrOctaverLabels[] = {"pitch", "octaver"};
const char* const kWaveOrXYLabels[] = {"wave", "xy"};
} // namespace

Global::Global(ElementHost* host, float sampleRate, ChannelConfig config)
    : ElementDispatcher(host, String("Global Element"), sampleRate, config)
{
    // The defaults given in these registrations match the member initialisers in the header; keep
    // the two in step.
    RegisterBoolParamFn(kGlobalBypass, String("Global Bypass"), false, &bypass_, {}).Internal().SetNumber(0);
    RegisterBoolParamFn(kDelayCompensation, String("Global Delay Compensation"), true, &delayCompensation_, {});
    RegisterBoolParamFn(kFrozen, String("Global Frozen"), false, &frozen_, {});
    RegisterEnumParamFn(
        kHistoryDepth, String("Global History Depth"), {0, 3}, 1, kHistoryDepthLabels, &historyDepth_, {})
        .Config();
    // Minimum, maximum and default are the same, which leaves the parameter a single legal value.
    RegisterFloatParamFn(kMainWindowWidth, String("Global Main Window Width"), {kEditorWidthPixels, kEditorWidthPixels},
        kEditorWidthPixels, &mainWindowWidth_, {});
    RegisterFloatParamFn(kMainWindowHeight, String("Global Main Window Height"),
        {kEditorHeightPixels, kEditorHeightPixels}, kEditorHeightPixels, &mainWindowHeight_, {});
    RegisterBoolParamFn(kTrueBypass, String("True Bypass"), true, &trueBypass_, {}).Config();
    RegisterBoolParamFn(kMayHaveSideChain, String("May have Side Chain"), true, &mayHaveSideChain_, {}).Internal();
    RegisterEnumParamFn(kPitchOrOctaverSelector, String("Pitch or Octaver Selector"), {0, 1}, 0, kPitchOrOctaverLabels,
        &pitchOrOctaverSelector_, {});
    RegisterEnumParamFn(
        kWaveOrXYSelector, String("Wave or XY Selector"), {0, 1}, 0, kWaveOrXYLabels, &waveOrXYSelector_, {});
    CompleteParamRegistration();
}

Global::~Global() = default;

} // namespace DSP::LoomcraftElements
