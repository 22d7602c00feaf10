#pragma once

#include "base/CheckedValue.h"
#include "base/Signal.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/controls/ParamView.h"

#include <array>
#include <memory>

namespace UI {

class Image;
class MultiText;

/// The editor's image button: a button bound to one bool parameter and drawn wholly from four pictures, one
/// for each pairing of on/off with the mouse over it or not. Each state's picture may be tinted. In the sticky
/// and toggle modes a press writes the pressed state to the parameter, and the pressed state follows the
/// parameter; in the other modes the parameter only chooses the picture. The pictures are drawn by a child
/// window, so a label or other children can sit over them. Main thread only, inside the UI code token.
class MouseOverPixmapButton : public Button, public ParamView<bool> {
public:
    /// What the picture depends on, worked out afresh each time it is asked for.
    struct State {
        bool enabled = true;
        bool pressed = false;
        bool mouseOver = false;
        bool on = false;
    };

    /// The child that draws the current state's picture at its top-left corner.
    class InternalPixmap : public Window {
    public:
        using Window::Window;
        void draw(DrawContext& context) override;
        std::shared_ptr<Image> image;
    };

    enum PropertyIndex {
        kPressedImage,
        kPressedMouseOverImage,
        kNotPressedImage,
        kNotPressedMouseOverImage,
        kButtonMode,
        kUseOverlays,
        kPressedOverlay,
        kPressedMouseOverOverlay,
        kNotPressedOverlay,
        kNotPressedMouseOverOverlay,
        kAutoResize,
        kPropertyCount
    };
    /// The names other widgets look this button's properties up by, in the order of `PropertyIndex`.
    static const std::array<String, kPropertyCount> propertyNames;
    static inline const String kDisabledAlphaProperty{"Disabled Alpha Value (0->255)"};
    static inline const String kInvertProperty{
        "Invert UI State (off when controller is on, on when controller is off)"};
    static constexpr unsigned kDefaultDisabledAlpha = 135;

    MouseOverPixmapButton(Frame* frame, Window* parent, String name);
    ~MouseOverPixmapButton() override;

    /// Shows the button on or off and writes the parameter when it disagrees.
    void setState(bool state);
    /// The parameter's value, inverted when the invert property says so.
    bool getState() const;
    State getCurrentState() const;
    /// Emitted on every change that can alter the picture.
    Signal<State>& stateChangedSignal();
    InternalPixmap* getInternalPixmap() const { return internalPixmap_; }
    const std::shared_ptr<Image>& imageForState(const State& state) const;

    void draw(DrawContext& context) override { Window::draw(context); }
    void enabledChanged(bool enabled) override;
    void mouseEnter() override;
    void mouseLeave() override;
    void pressedChanged() override;
    void valueChanged(bool value) override;

    virtual void onClicked();

protected:
    void emitStateChanged();

private:
    bool isPressingMode() const;
    bool inverted() const;
    void updateImages();
    void loadStateImage(
        const String& imageProperty, const String& overlayProperty, bool useOverlays, std::shared_ptr<Image>& field);
    void fitToImage();
    void applyDisabledAlpha();
    void showImageForState(const State& state);
    void onModeChanged();
    void onInvertChanged();

    std::unique_ptr<Signal<State>> stateSignal_;
    bool mouseOver_ = false;
    InternalPixmap* internalPixmap_ = nullptr;
    std::shared_ptr<Image> pressedImage_;
    std::shared_ptr<Image> pressedMouseOverImage_;
    std::shared_ptr<Image> notPressedImage_;
    std::shared_ptr<Image> notPressedMouseOverImage_;
};

/// An image button with a text label over it, whose colour follows the tint of the state on show.
class LabeledMouseOverPixmapButton : public MouseOverPixmapButton {
public:
    /// Where the button, its picture and its label go; nothing of it is used when `apply` is false.
    struct Options {
        int width = -1;
        int height = -1;
        int pixmapX = 0;
        int pixmapY = 0;
        int labelX = 0;
        int labelY = 0;
        bool apply = false;
    };

    LabeledMouseOverPixmapButton(Frame* frame, Window* parent, String name, Options options);
    ~LabeledMouseOverPixmapButton() override;

    MultiText* getLabel() const { return label_; }

private:
    void updateLabelColor();

    MultiText* label_ = nullptr;
};

} // namespace UI
