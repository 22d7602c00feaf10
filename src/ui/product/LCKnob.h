#pragma once

#include "base/String.h"
#include "ui/widgets/controls/Knob.h"

#include <array>
#include <cstdint>

namespace UI {

namespace Native {
class PopupMenu;
}

/// The product's vector knob: a thin track arc, a glowing value arc with the readout inside the circle and
/// the label under it, a Copy / Paste menu on a right click, and key and wheel steps in parameter units.
/// UI thread only.
class LCKnob : public Knob {
public:
    static inline const String kLabelXOffsetProperty{"Label X Offset"};
    static inline const String kLabelYOffsetProperty{"Label Y Offset"};
    static inline const String kReadoutXOffsetProperty{"Readout X Offset"};
    static inline const String kReadoutYOffsetProperty{"Readout Y Offset"};

    LCKnob(Frame* frame, Window* parent, String name, String label, int precision, int style);
    ~LCKnob() override;

    void setLabelText(const String& text) override;
    void editValueInline() override;
    /// As the base shows it, but a value too wide for the inside of the ring is shown in thousands
    /// ("11.2k", then "11k"), so that its digits never run over the ring.
    void updateReadout() override;
    /// The widest readout the inside of the ring holds, in pixels.
    int readoutRoom() const;

    void draw(DrawContext& context) override;
    void resized() override;
    bool rightMouseDown(Point position, std::uint32_t flags) override;
    bool mouseDoubleClick(Point position, std::uint32_t flags) override;
    bool mouseWheel(Point position, int delta, std::uint32_t flags) override;
    bool keyDown(std::uint32_t key, std::uint32_t flags, bool repeat) override;
    bool keyUp(std::uint32_t key, std::uint32_t flags) override;

    void showContextMenu();
    /// Fills a menu with Copy and Paste; Paste is enabled only when the clipboard holds something to paste.
    void fillContextMenu(Native::PopupMenu& menu);
    /// The circle's radius and centre, in knob coordinates.
    float radius() const;
    Point centre() const;
    float getZeroAngle() const { return zeroAngle_; }

private:
    void init();

    float valueStep_ = 1.0f;
    float zeroAngle_ = 0.0f;
    int labelXOffset_ = 0;
    int labelYOffset_ = 0;
    int readoutXOffset_ = 0;
    int readoutYOffset_ = 0;
    int style_ = 2;
    std::uint32_t glowColor_ = 0xFF0C2B4Fu;
    std::array<int, 3> glowAlphas_{180, 120, 50};
};

} // namespace UI
