#pragma once

#include "ui/widgets/ComboBox.h"
#include "ui/widgets/ComboBoxPopup.h"

#include <memory>
#include <vector>

namespace UI {

class EnabledController;
class Image;
class LCCombobox;

/// The product combo box's list: rows in the product colours, disabled items greyed, optional separator
/// lines and colour swatches. Main thread only.
class LCComboboxPopup : public ComboBoxPopup {
public:
    LCComboboxPopup(Native::HostWindow* hostWindow, LCCombobox* owner);
    ~LCComboboxPopup() override;

    void draw(DrawContext& context) override;

    std::uint32_t textColor = 0xFFA3A2A2u;
    std::uint32_t disabledTextColor = 0xFF444444u;

private:
    LCCombobox* owner_ = nullptr;
};

/// The product's drop-down selector of one value of an enumerated parameter: the chosen item in the large
/// font with an arrow at the right, its label to the left, and a list in the product colours in which
/// items can be disabled or followed by a separator. Bool parameters named in its layout can enable and
/// disable it. Main thread only.
class LCCombobox : public ComboBox {
public:
    static constexpr std::uint32_t kPopupFill = 0xFF1F1F1Fu;
    static constexpr std::uint32_t kPopupText = 0xFFA3A2A2u;
    static constexpr std::uint32_t kPopupDisabledText = 0xFF444444u;
    static constexpr std::uint32_t kPopupHighlight = 0xFF404040u;
    static constexpr std::uint32_t kLabelColour = 0xFF5D5D5Du;
    static constexpr std::uint32_t kSeparatorColour = 0xFF4A4949u;
    static constexpr int kDefaultRightMargin = 15;
    static constexpr int kMaxPopupHeight = 350;
    static constexpr std::uint8_t kDisabledAlpha = 90;

    LCCombobox(Frame* frame, Window* parent, String name, String label, Controller::EnumParam* param);
    ~LCCombobox() override;

    /// An index past the items is ignored; items are enabled until said otherwise.
    void setItemEnabled(unsigned index, bool on);
    bool isItemEnabled(unsigned index) const;
    void setSeparatorAfter(unsigned index, bool on);
    bool hasSeparatorAfter(unsigned index) const;
    /// Shows a chosen item that starts in lower case by its first three letters, centred.
    void setAbbreviateLowercase(bool on);
    void resetItemFlags();
    LCComboboxPopup* getProductPopup() const { return productPopup_; }
    int getRightMargin() const { return rightMargin_; }

    void draw(DrawContext& context) override;
    void enabledChanged(bool enabled) override;
    void resized() override;
    bool mouseDown(Point position, std::uint32_t flags) override;
    bool mouseUp(Point position, std::uint32_t flags) override;
    void setSelectedIndex(checked_value<unsigned> index) override;
    void setController(Controller::EnumParam* param) override;
    void controllerChanged() override;
    int getMaxPopupHeight() override { return kMaxPopupHeight; }

private:
    void init();
    /// One flag per item, new items enabled and without a separator.
    void fitItemFlags();

    std::vector<bool> itemEnabled_;
    std::vector<bool> separatorAfter_;
    std::shared_ptr<Image> arrowImage_;
    std::unique_ptr<EnabledController> enabledController_;
    int rightMargin_ = kDefaultRightMargin;
    bool abbreviateLowercase_ = false;
    LCComboboxPopup* productPopup_ = nullptr;
};

} // namespace UI
