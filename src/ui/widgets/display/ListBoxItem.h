#pragma once

#include "base/CheckedValue.h"
#include "ui/core/Window.h"
#include "ui/widgets/display/Text.h"

#include <memory>

namespace Controller {
class BoolParam;
class FloatParam;
} // namespace Controller

namespace UI {

class DIBits;
class CheckBox;
class ScrubText;

/// The colours of a list row; unset ones fall back to the row's built-in look.
struct ListBoxColors {
    checked_value<unsigned> text;
    checked_value<unsigned> selectedText;
    checked_value<unsigned> highlightBackground;
    checked_value<unsigned> highlightText;
    checked_value<unsigned> selectedBackground;
    checked_value<unsigned> background;
};

/// One row of a list box: a text with an optional icon at either edge and an optional colour swatch that adds
/// the colour's hexadecimal value to the label. The list box owns it, places it and sets its state; the row
/// only draws. Its text is fixed when it is made, and a text wider than the list becomes its tool tip. Main
/// thread only.
class ListBoxItem : public Window {
public:
    static constexpr int kPadding = 4;
    static constexpr std::uint32_t kDefaultSelectedFill = 0xFFFFFFFFu;
    static constexpr std::uint32_t kDefaultHighlightFill = 0xFFAFAFAFu;
    static constexpr std::uint8_t kDefaultFillAlpha = 148;
    static constexpr std::uint32_t kDefaultSelectedText = 0xFF262626u;
    static constexpr std::uint32_t kDefaultText = 0xFFBCBCBCu;
    /// Text x of rows with a swatch.
    static constexpr int kDecoratedTextX = 35;
    static constexpr int kDefaultWidth = 100;

    ListBoxItem(Frame* frame, Window* parent, String name, String text, unsigned fontId, std::shared_ptr<DIBits> icon,
        int height, bool selected, const ListBoxColors& colors, int margin, checked_value<EllipsisMode> ellipsisMode);

    ~ListBoxItem() override;

    /// Gives the row a number editor bound to `param`, which the row keeps alive. A row takes one only once.
    void setScrubTextController(std::shared_ptr<Controller::FloatParam> param);
    ScrubText* getScrubText() const { return scrubText_; }
    /// Gives the row a check box bound to `param`, which the row keeps alive. A row takes one only once.
    void setCheckboxParam(std::shared_ptr<Controller::BoolParam> param);
    CheckBox* getCheckBox() const { return checkBox_; }

    /// Stores the text; it becomes the tool tip when it is wider than the row's parent.
    void setText(String text);
    const String& getItemText() const { return text_; }
    /// The text as drawn: with the swatch's value when there is a swatch.
    String getLabel() const;

    const std::shared_ptr<DIBits>& getIcon() const { return icon_; }
    int getIconWidth() const;
    /// Room the icon takes at the left edge when it is there: padding either side of it.
    int getIconColumnWidth() const;

    ListBoxColors colors;
    checked_value<unsigned> dividerColor;
    checked_value<unsigned> swatchColor;
    bool iconOnLeft = false;
    bool highlightIcon = true;
    bool selected = false;
    bool highlighted = false;
    int padding = kPadding;
    int margin = 0;
    unsigned fontId = 0;
    checked_value<EllipsisMode> ellipsisMode;

    void draw(DrawContext& context) override;
    String getTypeName() override { return String("ListBox"); }
    bool hasAccessibleChildren() override { return false; }

private:
    int textX() const;

    String text_;
    std::shared_ptr<DIBits> icon_;
    ScrubText* scrubText_ = nullptr;
    std::shared_ptr<Controller::FloatParam> scrubController_;
    CheckBox* checkBox_ = nullptr;
    std::shared_ptr<Controller::BoolParam> checkBoxParam_;
};

} // namespace UI
