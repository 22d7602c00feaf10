#pragma once

#include "base/CheckedValue.h"
#include "ui/widgets/buttons/PushButton.h"

#include <memory>

namespace UI {

class Borders;

/// The toolkit's plain push button for developer panels and design tools: a rounded face with a drop
/// shadow at the bottom right and a centred caption in font 0, drawn from colour properties without any
/// bitmap. While pressed the face brightens and the shadow goes, so the button seems to sink. Main thread
/// only, inside the UI code token.
class SimplePushButton : public PushButton {
public:
    static inline const String kBorderTypeProperty{"Border Type"};
    static inline const String kFillOnProperty{"Color Fill On"};
    static inline const String kFillOffProperty{"Color Fill Off"};
    static constexpr std::uint32_t kDefaultFill = 0xFF888888u;
    static constexpr std::uint32_t kDefaultInk = 0xFF000000u;
    /// How far the plain fill colour brightens when pressed and fades when not.
    static constexpr int kFaceAlphaShift = 64;

    SimplePushButton(Frame* frame, Window* parent, const String& name, const checked_value<String>& caption = {},
        const checked_value<String>& label = {});
    ~SimplePushButton() override;

    /// Pressed, or held under the mouse by a button that does not toggle at the press.
    bool looksPressed();
    const Borders& getBorder() const { return *border_; }
    void draw(DrawContext& context) override;

private:
    std::unique_ptr<Borders> border_;
    checked_value<unsigned> fillOn_;
    checked_value<unsigned> fillOff_;
};

} // namespace UI
