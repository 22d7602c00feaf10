#pragma once

#include "base/CheckedValue.h"
#include "ui/widgets/Button.h"

#include <memory>

namespace UI {

class DIBits;
class MultiText;

/// The text push button: a filled, outlined rectangle with a centred caption, which may be rendered once
/// into a tinted bitmap, and an optional multi-line label above the button. Colours are properties; caption,
/// label and font can also be set by code. It shows no pressed state itself: skins that derive from it draw
/// that. Main thread only, inside the UI code token.
class PushButton : public Button {
public:
    static inline const String kCaptionTextProperty{"Caption Text"};
    static inline const String kLabelTextProperty{"Label Text"};
    static inline const String kCaptionOffsetProperty{"Caption Offset"};
    static inline const String kLabelOffsetProperty{"Label Offset"};
    static inline const String kPreRenderProperty{"Enable Pre-rendered Caption Text"};
    static inline const String kFillColorProperty{"Fill Color"};
    static inline const String kCaptionColorProperty{"Caption Color"};
    static inline const String kLabelColorProperty{"Label Color"};
    static inline const String kBorderColorProperty{"Border Color"};

    static constexpr int kDefaultWidth = 100;
    static constexpr int kDefaultHeight = 20;
    static constexpr std::uint8_t kDisabledLabelAlpha = 150;

    PushButton(Frame* frame, Window* parent, String name, const checked_value<String>& caption = {},
        const checked_value<String>& label = {}, const checked_value<unsigned>& borderColor = {},
        const checked_value<unsigned>& fillColor = {});
    ~PushButton() override;

    String getCaptionText() const;
    String getLabelText() const;
    Point getCaptionOffset() const;
    Point getLabelOffset() const;
    bool isPreRenderEnabled() const;
    /// Ignores an id the canvas has no font for.
    void setFont(unsigned fontId);
    unsigned getFontId() const { return fontId_; }
    void setLabelFont(unsigned fontId);
    MultiText* getLabel() const { return label_.get(); }
    int getCaptionTextWidth();
    /// Renders the caption into a bitmap when pre-rendering is on and none is held.
    void preRenderCaption();
    const std::shared_ptr<DIBits>& getPreRenderedCaption() const { return preRenderedCaption_; }

    void draw(DrawContext& context) override;
    String getTypeName() override { return String("PushButton"); }
    bool hasAccessibleChildren() override { return false; }
    void shown() override;
    void hidden() override;
    void enabledChanged(bool enabled) override;
    void resized() override;
    void reloadStyle() override;
    void scaleFactorChanged() override;

    virtual void fillColorChanged();
    virtual void captionColorChanged();
    virtual void labelColorChanged();
    virtual void borderColorChanged();
    virtual void drawCaption(DrawContext& context);
    /// Drawn after the caption; nothing here.
    virtual void drawBitmaps(DrawContext& context) { }
    virtual std::uint8_t getBitmapAlpha() { return getDrawAlpha(); }
    virtual std::uint32_t getCaptionColor() { return captionColor_; }
    virtual std::uint32_t getFillColor() { return fillColor_; }
    virtual std::uint32_t getBorderColor() { return borderColor_; }
    virtual std::uint32_t getLabelColor() { return labelColor_; }
    /// The value part of the edit description.
    virtual String getEditValueText() { return String(); }

protected:
    /// Reruns what a change of the named property does.
    void propertyChanged(const String& name);
    void dropPreRenderedCaption() { preRenderedCaption_.reset(); }

private:
    void createLabel(const String& text);
    void commitEdit();
    /// Stores a colour property into its cache; true when it changed.
    bool takeColor(const String& property, std::uint32_t& cache);

    std::uint32_t captionColor_ = 0xFFFFFFFFu;
    std::uint32_t labelColor_ = 0xFFFFFFFFu;
    std::shared_ptr<DIBits> preRenderedCaption_;
    unsigned fontId_ = 0;
    // Lives beside the button in its parent, so the button deletes it itself.
    std::unique_ptr<MultiText> label_;
    std::uint32_t borderColor_ = 0xFFFFFFFFu;
    std::uint32_t fillColor_ = 0xFF000000u;
};

} // namespace UI
