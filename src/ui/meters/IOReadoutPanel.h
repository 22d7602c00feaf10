#pragma once

#include "base/Signal.h"
#include "ui/core/Window.h"

#include <array>
#include <vector>

namespace UI {

class Font;
class GlyphText;

/// The numeric readouts of the input and output level meter: peak and RMS per channel, loudness and
/// loudness range, for input and output, each a glyph readout in one of four colours. It computes nothing:
/// the level meter writes texts and colours, and the panel reports presses on its readouts. Readouts are
/// addressed by index, group by group (see `readoutIndex`). Main thread only.
class IOReadoutPanel : public Window {
public:
    enum Group : int {
        kPeakInput = 0,
        kPeakOutput,
        kRmsInput,
        kRmsOutput,
        kLoudnessInput,
        kLoudnessOutput,
        kRangeInput,
        kRangeOutput,
        kGroupCount
    };
    /// Colour indexes of `setReadout`, each backed by a colour property of the panel.
    enum Colour : unsigned { kBlue = 0, kYellow, kRed, kGray, kColourCount };
    using Groups = std::array<bool, kGroupCount>;

    IOReadoutPanel(Frame* frame, Window* parent, String name, unsigned fontId, bool drawBackgrounds,
        const Groups& groups, int channelCount);
    ~IOReadoutPanel() override;

    /// The readout of a group's channel; the loudness groups ignore the channel. Out-of-range requests
    /// give 0, which is a real readout.
    unsigned readoutIndex(int group, unsigned channel) const;
    unsigned readoutCount() const { return static_cast<unsigned>(readouts_.size()); }
    /// Null for a readout whose group is disabled, or an index out of range.
    GlyphText* getReadout(unsigned index) const;
    /// Shows the text in the colour; unchanged text and colour touch nothing.
    void setReadout(unsigned index, const String& text, unsigned colourIndex);
    /// The same for a text in a buffer: a String is made only when the readout changes. While the panel
    /// is hidden the text waits in the panel's own storage, so a hidden panel allocates nothing; showing
    /// the panel hands the waiting texts to the readouts.
    void setReadout(unsigned index, const char* text, unsigned colourIndex);
    /// What a readout shows, or will show once the panel is shown.
    String readoutText(unsigned index) const;
    unsigned readoutColourIndex(unsigned index) const;
    /// Tool tips for the meter's mode: per-channel names for peak and RMS, loudness units otherwise.
    void updateToolTips(bool loudnessMode, bool loudnessRangeMode);
    /// The ARGB value of a colour index; opaque red beyond the four colours, 0 for a missing property.
    unsigned readoutColor(unsigned colourIndex) const;

    /// A readout was pressed; true for an output readout.
    Signal<bool> readoutClicked;
    Signal<> rightClicked;

    void draw(DrawContext& context) override;
    void shown() override;
    bool mouseDown(Point position, std::uint32_t flags) override;
    bool rightMouseDown(Point position, std::uint32_t flags) override;

private:
    void initProperties();
    bool isReadoutEnabled(unsigned index) const;
    int groupOf(unsigned index) const;
    GlyphText* createReadout(unsigned index, Font* font);
    void rebuildReadouts();
    void onReadoutClicked(unsigned index);

    /// A text set while the panel was hidden.
    struct Waiting {
        static constexpr std::size_t kCapacity = 24;
        std::array<char, kCapacity> text{};
        unsigned colourIndex = 0;
        bool pending = false;
    };

    std::vector<GlyphText*> readouts_;
    std::vector<Waiting> waiting_;
    bool drawBackgrounds_ = false;
    Groups groups_{};
    int channelCount_ = 0;
    Font* font_ = nullptr;
};

} // namespace UI
