#pragma once

#include "base/CheckedValue.h"
#include "base/Signal.h"
#include "ui/core/VirtualKey.h"
#include "ui/core/Window.h"

namespace UI {

class Text;

/// One tab of a tab bar: a caption that brightens while the tab is selected and enabled, and a click signal
/// (left mouse down or Enter) that the bar's owner answers by switching pages and selecting the tab; the
/// tab never selects itself. The caption is a child Text; the tab draws nothing of its own. Main thread only.
class Tab : public Window {
public:
    static constexpr std::uint32_t kEnterKey = VirtualKey::Enter;
    static constexpr std::uint32_t kSelectedCaptionColour = 0xFFFFFFFFu;
    static constexpr std::uint32_t kPlainCaptionColour = 0xFFAFAFAFu;
    static inline const String kCaptionProperty{"Caption"};
    static inline const String kCaptionXOffsetProperty{"Caption X Offset"};
    static inline const String kCaptionYOffsetProperty{"Caption Y Offset"};

    Tab(Frame* frame, Window* parent, String name, const String& caption, const checked_value<unsigned>& font);

    const String& getCaption() const { return caption_; }
    bool isSelected() const { return selected_; }
    Text* getCaptionText() const { return captionText_; }
    Signal<>& clickedSignal() { return clicked_; }
    int getCaptionXOffset() const { return captionXOffset_; }
    int getCaptionYOffset() const { return captionYOffset_; }

    virtual void setSelected(bool selected);
    /// A press made by code (accessibility, tests): mouse down and up at the tab's centre.
    virtual void click();
    /// Called after the caption text changed.
    virtual void captionChanged() { }
    virtual void updateCaptionColor();

    void enabledChanged(bool enabled) override;
    void localAlphaChanged(std::uint8_t alpha) override;
    bool mouseDown(Point position, std::uint32_t flags) override;
    bool keyDown(std::uint32_t key, std::uint32_t flags, bool repeat) override;

private:
    void onCaptionPropertyChanged();
    void onCaptionXOffsetChanged();
    void onCaptionYOffsetChanged();

    Signal<> clicked_;
    String caption_;
    Text* captionText_ = nullptr;
    bool selected_ = false;
    int captionXOffset_ = 0;
    int captionYOffset_ = 0;
};

} // namespace UI
