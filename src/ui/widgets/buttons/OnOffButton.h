#pragma once

#include "base/CheckedValue.h"
#include "base/Signal.h"
#include "ui/widgets/buttons/PixmapButton.h"
#include "ui/widgets/buttons/PulseOverlayTimer.h"
#include "ui/widgets/controls/ParamView.h"

#include <memory>

namespace UI {

/// A pixmap button that shows and toggles a bool parameter: a click flips it, an Option-click resets it to
/// its default. Its picture is chosen by value, press and enabled state from six bitmaps, and an optional
/// caption is coloured by the value. Given the editor's pulse, it pulses while on. Main thread only.
class OnOffButton : public PixmapButton, public ParamView<bool>, public PulseOverlayTimerClient {
public:
    static inline const String kCaptionProperty{"Caption"};
    static inline const String kDisabledBitsProperty{"Disabled Bits"};
    static inline const String kDisabledOffBitsProperty{"Disabled Bits (Off)"};
    static inline const String kOnBitsProperty{"On Bits"};
    static inline const String kOffBitsProperty{"Off Bits"};
    static inline const String kOnPressedBitsProperty{"On Bits Pressed"};
    static inline const String kOffPressedBitsProperty{"Off Bits Pressed"};
    static inline const String kCaptionColorOnProperty{"Caption Color (On)"};
    static inline const String kCaptionColorOffProperty{"Caption Color (Off)"};

    OnOffButton(Frame* frame, Window* parent, String name, Controller::BoolParam* controller = nullptr);
    ~OnOffButton() override;

    bool getState() const;
    /// Writes the parameter only when it differs, then emits `toggled`.
    void setState(bool state);
    String getCaption() const;
    /// Emitted after a click or `setState` wrote the parameter.
    Signal<>& toggledSignal();
    /// The editor's pulse; the button registers with it while its value is on.
    void setPulseTimer(PulseOverlayTimer* timer);

    void draw(DrawContext& context) override;
    String getBoundParameterName() override;
    void pressedChanged() override { }
    void setOverlayImages(std::shared_ptr<Image>, std::shared_ptr<Image>, Point, Point) override { }
    std::shared_ptr<Image> getImageForState() override;
    std::shared_ptr<Image> getOverlayForState(Point&) override { return nullptr; }
    void pulseOverlayChanged(unsigned phase, std::uint8_t alpha) override;
    void valueChanged(bool value) override;

    virtual void setCaption(const String& caption);
    virtual void setCaptionColors(std::uint32_t on, std::uint32_t off);
    virtual void onClicked();
    virtual void captionChanged() { invalidate(); }
    virtual void commitEdit();

private:
    /// A bitmap and the image that draws it, made once when the bitmap is loaded.
    struct Picture {
        std::shared_ptr<DIBits> bits;
        std::shared_ptr<Image> image;
    };
    void loadBits(const String& property, Picture& picture);
    void resetToDefault();
    void updatePulseRegistration(bool on);

    std::unique_ptr<Signal<>> toggled_;
    Picture onBits_;
    Picture onPressedBits_;
    Picture offBits_;
    Picture offPressedBits_;
    Picture disabledBits_;
    Picture disabledOffBits_;
    checked_value<unsigned> captionColorOn_;
    checked_value<unsigned> captionColorOff_;
    PulseOverlayTimer* pulseTimer_ = nullptr;
    // The pulse is a window of its own and may go first.
    std::weak_ptr<void> pulseTimerAlive_;
    bool pulseRegistered_ = false;
};

} // namespace UI
