#pragma once

#include "base/Signal.h"
#include "ui/core/Window.h"

#include <memory>
#include <vector>

class Plugin;

namespace UI {

/// The page of one synthesizer mode of the vocal element (1 vocoder, 2 talkbox, 3 computer voice): the
/// wavetables of its three oscillators and its LFO, chosen among the files of the Wavetables folder, a
/// rescan of that folder, and saving the mode's current sound under a title as a patch file. Its look
/// and its other controls come from the layout "Layout_SynthDesigner_<mode name>"; a missing named
/// child skips what needs it. The vocal element is reached afresh for every operation.
/// UI thread only.
class SynthDesignerPanel : public Window {
public:
    static inline const String kOscillatorBoxName{"Oscillator %1 Wavetable"};
    static inline const String kLFOBoxName{"LFO Wavetable"};
    static inline const String kRescanName{"Rescan Wavetables"};
    static inline const String kPatchNameName{"Patch Name"};
    static inline const String kSaveName{"Save Patch"};
    static constexpr unsigned kOscillatorCount = 3;

    SynthDesignerPanel(Frame* frame, Window* parent, String name, Plugin* plugin, unsigned mode);
    ~SynthDesignerPanel() override;

    /// "Harmonizer", "Vocoder", "Talkbox", "CompuSpeak"; empty past the last.
    static String modeName(unsigned mode);

    void layoutLoaded() override;
    /// A press no child took ends here.
    bool mouseDown(Point position, std::uint32_t flags) override { return true; }

    /// Lists the Wavetables folder into the four boxes and selects the mode's current tables there.
    void refreshWavetableLists();
    /// Asks where, then writes the mode's sound under the title in "Patch Name" as a patch file. The
    /// file is written beside its destination and renamed over it, so a failed save leaves an older
    /// patch of that name as it was. False when nothing was written.
    bool savePatch();
    /// True for a title a patch can be loaded with again; otherwise says that a name is needed.
    static bool isTitled(const String& title);
    /// Writes the sound to `path` as `savePatch` does, without asking.
    bool writePatch(const String& path);

    unsigned getMode() const { return mode_; }

private:
    struct Children;
    void pickOscillatorTable(unsigned oscillator, unsigned row);
    void pickLFOTable(unsigned row);
    void showPatchTitle();

    Plugin* const plugin_;
    const unsigned mode_;
    std::unique_ptr<Children> children_;
    /// What the last layout connected; a new layout ends them before connecting again.
    std::vector<ScopedConnection> layoutConnections_;
};

} // namespace UI
