#pragma once

#include "ui/native/Alerts.h"
#include "ui/native/accessibility/AccessiblePanel.h"
#include "ui/native/modal/ModalPanelWindow.h"

#include <memory>
#include <string>
#include <vector>

namespace UI::Native {

/// One message box on screen: a card in the middle of the primary screen's work area with the style's
/// mark, the message wrapped to its width and the buttons along the bottom, the first (the default)
/// rightmost. Return picks the default, Escape picks "Cancel" (or the only button); a button is picked by
/// pressing and releasing on it. While it is up a screen reader finds it as an alert with its message and
/// buttons, the default one holding the keyboard. Main thread.
class AlertSession final : public AccessiblePanel {
public:
    static constexpr int kWidthPx = 420;
    static constexpr int kMarginPx = 18;
    static constexpr int kMarkSizePx = 32;
    static constexpr int kButtonHeightPx = 26;
    static constexpr int kButtonMinWidthPx = 76;
    static constexpr int kButtonGapPx = 10;

    AlertSession(
        Platform::WindowSystem& system, const String& message, AlertStyle style, std::vector<std::string> buttons);
    ~AlertSession() override;
    AlertSession(const AlertSession&) = delete;
    AlertSession& operator=(const AlertSession&) = delete;

    /// What a screen reader calls the box; none unless given.
    void setTitle(const String& title) { title_ = title; }
    /// The index of the button picked.
    int run();

    Kind panelKind() const override { return Kind::Box; }
    Platform::AccessibleBusRole panelRole() const override { return Platform::AccessibleBusRole::Alert; }
    std::string panelName() const override { return title_.ToStdString(); }
    Rect panelScreenRect() const override;
    std::vector<Part> panelParts() const override;
    void activatePart(std::size_t index) override;

    // For inspection while it runs.
    ModalPanelWindow* window() const { return window_.get(); }
    /// A button's rectangle in the window.
    Rect buttonRect(int index) const;
    const std::vector<String>& lines() const { return lines_; }

private:
    void layout();
    void paint(DrawContext& context, Size size);
    void handle(const Platform::WindowEvent& event);
    int buttonAt(Point local) const;

    Platform::WindowSystem& system_;
    String message_;
    String title_;
    AlertStyle style_;
    std::vector<std::string> buttons_;
    std::vector<String> lines_;
    std::vector<Rect> buttonRects_;
    Size size_;
    std::unique_ptr<ModalPanelWindow> window_;
    int pressed_ = -1;
    int picked_ = -1;
};

/// The message cut into lines no wider than `widthPx`, at blanks where it can, at line breaks always.
std::vector<String> wrapText(const String& text, int widthPx);

} // namespace UI::Native
