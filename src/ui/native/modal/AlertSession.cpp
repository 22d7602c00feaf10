/*
 * Lays out, draws and runs a modal message box. The constructor wraps the message and fixes the
 * box size and button rectangles. run() then opens the window and loops until the mouse, the
 * keyboard or an accessibility client sets picked_, or the window closes, and returns the button's
 * index or -1. Painting, hit testing and the accessible parts share lines_ and buttonRects_, so
 * they agree on where things are. Button 0 is the default and sits furthest right.
 */
#include "ui/native/modal/AlertSession.h"

#include "ui/draw/DrawContext.h"
#include "ui/native/accessibility/AccessibleBusBridge.h"
#include "ui/native/modal/PanelLook.h"

#include <algorithm>

namespace UI::Native {

namespace {
using Type = Platform::WindowEvent::Type;
constexpr int kButtonTextPaddingPx = 16;
constexpr int kLineGapPx = 2;

std::uint32_t markColour(AlertStyle style)
{
    switch (style) {
    case AlertStyle::Critical:
        return 0xFFC83C32;
    case AlertStyle::Warning:
        return 0xFFE0A020;
    // Leaves the switch for the final return, which also gives a colour to a value outside the
    // enum.
    case AlertStyle::Informational:
        break;
    }
    return 0xFF3870C8;
}
} // namespace

std::vector<String> wrapText(const String& text, int widthPx)
{
    PanelLook& look = PanelLook::get();
    std::vector<String> lines;
    const std::string all = text.ToStdString();
    std::size_t start = 0;
    // The test is <= so that an empty text still gives one empty line, and "A\n" gives "A"
    // followed by an empty line. Both find and substr accept a start equal to the size.
    while (start <= all.size()) {
        const std::size_t end = std::min(all.find('\n', start), all.size());
        const std::string paragraph = all.substr(start, end - start);
        std::string line;
        std::size_t at = 0;
        while (at <= paragraph.size()) {
            std::size_t blank = paragraph.find(' ', at);
            if (blank == std::string::npos)
                blank = paragraph.size();
            const std::string word = paragraph.substr(at, blank - at);
            const std::string trial = line.empty() ? word : line + " " + word;
            // Breaks only before a word and only when the line has something on it, so a word
            // wider than widthPx stays whole on its own line instead of leaving an empty one
            // before it.
            if (!line.empty() && look.textWidth(String(trial)) > widthPx) {
                lines.push_back(String(line));
                line = word;
            } else {
                line = trial;
            }
            at = blank + 1;
        }
        lines.push_back(String(line));
        start = end + 1;
    }
    return lines;
}

AlertSession::AlertSession(
    Platform::WindowSystem& system, const String& message, AlertStyle style, std::vector<std::string> buttons)
    : system_(system)
    , message_(message)
    , style_(style)
    , buttons_(std::move(buttons))
{
    // Guarantees at least one button, so Return, which picks index 0, always names a real one.
    if (buttons_.empty())
        buttons_.push_back("OK");
    layout();
}

AlertSession::~AlertSession() = default;

void AlertSession::layout()
{
    PanelLook& look = PanelLook::get();
    const int textLeft = kMarginPx + kMarkSizePx + kMarginPx;
    lines_ = wrapText(message_, kWidthPx - textLeft - kMarginPx);
    const int lineHeight = look.lineHeight() + kLineGapPx;
    // At least as tall as the mark, so that a one-line message doesn't pull the buttons up into
    // it.
    const int textHeight = std::max(kMarkSizePx, static_cast<int>(lines_.size()) * lineHeight);
    const int buttonsTop = kMarginPx + textHeight + kMarginPx;
    size_ = Size(kWidthPx, buttonsTop + kButtonHeightPx + kMarginPx);
    buttonRects_.clear();
    // Places buttons from the right edge leftwards, which puts button 0 furthest right. Edges are
    // inclusive: a button 80 wide with its right edge at 300 starts at 221.
    int right = kWidthPx - kMarginPx;
    for (const std::string& title : buttons_) {
        const int width = std::max(kButtonMinWidthPx, look.textWidth(String(title)) + 2 * kButtonTextPaddingPx);
        buttonRects_.push_back(Rect(right - width + 1, right, buttonsTop, buttonsTop + kButtonHeightPx - 1));
        right -= width + kButtonGapPx;
    }
}

Rect AlertSession::buttonRect(int index) const
{
    return index >= 0 && index < static_cast<int>(buttonRects_.size()) ? buttonRects_[index] : Rect();
}

int AlertSession::run()
{
    const std::vector<Platform::ScreenInfo> screens = system_.getScreens();
    const Platform::WindowRect area
        = screens.empty() ? Platform::WindowRect{0, 0, 1024, 768} : screens.front().workArea;
    // Centred across, but with a third of the spare height above: a box 168 high in an area of 768
    // gets 200 above and 400 below.
    const Point at(area.x + (area.width - size_.width) / 2, area.y + (area.height - size_.height) / 3);
    window_ = std::make_unique<ModalPanelWindow>(
        system_, [this](DrawContext& context, Size size) { paint(context, size); },
        [this](const Platform::WindowEvent& event) { handle(event); });
    // Returns before panelOpened, so the bridge hears of a box only if it really opened, and each
    // panelOpened is followed by its panelClosed.
    if (!window_->open(Rect(at, size_), true))
        return -1;
    ModalPanelScope panel;
    AccessibleBusBridge::panelOpened(*this);
    runModalLoop(system_, [this] { return picked_ >= 0 || !window_->isOpen(); }, {});
    // Told before the window closes, so the bridge can still ask for a valid screen rectangle.
    AccessibleBusBridge::panelClosed(*this);
    window_->close();
    return picked_;
}

Rect AlertSession::panelScreenRect() const { return window_ ? window_->screenRect() : Rect(); }

std::vector<AccessiblePanel::Part> AlertSession::panelParts() const
{
    const Rect box = panelScreenRect();
    std::vector<Part> parts;
    // The message as one text, whatever lines it was wrapped into on the screen.
    std::string text;
    for (const String& line : lines_)
        text += (text.empty() ? "" : " ") + line.ToStdString();
    Part message;
    message.name = text;
    message.screenRect = Rect(box.left + kMarginPx, box.right - kMarginPx, box.top + kMarginPx,
        box.top + (buttonRects_.empty() ? size_.height : buttonRects_.front().top) - kMarginPx);
    parts.push_back(message);
    // In the order a reader would move through them: left to right, the default last.
    for (std::size_t i = buttons_.size(); i-- > 0;) {
        Part button;
        button.role = Platform::AccessibleBusRole::PushButton;
        button.name = buttons_[i];
        // Same index in both lists: layout() adds one rectangle per button. They are relative to
        // the box, so its screen corner is added below.
        const Rect r = buttonRects_[i];
        button.screenRect = Rect(box.left + r.left, box.left + r.right, box.top + r.top, box.top + r.bottom);
        button.focused = i == 0; // Return picks it
        parts.push_back(button);
    }
    return parts;
}

// Reverses the order panelParts() gives. With buttons "OK" and "Cancel", part 1 is "Cancel" (2 - 1
// = 1) and part 2 is "OK" (2 - 2 = 0). Only picked_ is set; the loop in run() sees it and ends.
void AlertSession::activatePart(std::size_t index)
{
    // Part 0 is the message; the buttons follow, the last being the first button.
    if (index >= 1 && index <= buttons_.size())
        picked_ = static_cast<int>(buttons_.size() - index);
}

void AlertSession::paint(DrawContext& context, Size size)
{
    PanelLook& look = PanelLook::get();
    const Rect all(Point(0, 0), size);
    context.drawRect(all, 1, PanelLook::kBackground, 255);
    context.drawRect(all, 0, PanelLook::kRim, 255);

    const Rect mark(Point(kMarginPx, kMarginPx), Size(kMarkSizePx, kMarkSizePx));
    context.drawRoundedRect(mark, kMarkSizePx / 2, 1, markColour(style_), 255);
    const char* glyph = style_ == AlertStyle::Informational ? "i" : "!";
    context.drawTextAligned(look.font(), mark, Point(0, 0), String(glyph), PanelLook::kHighlightText, 255, 1, 1);

    const int lineHeight = look.lineHeight() + kLineGapPx;
    // Centres a text block shorter than the mark beside it: with a 32 px mark and one 18 px line,
    // the text would start 7 px lower. Taller text starts at the margin.
    int y = kMarginPx + std::max(0, (kMarkSizePx - static_cast<int>(lines_.size()) * lineHeight) / 2);
    for (const String& line : lines_) {
        context.drawText(look.font(), Point(kMarginPx + kMarkSizePx + kMarginPx, y), line, PanelLook::kText, 255);
        y += lineHeight;
    }

    for (std::size_t i = 0; i < buttonRects_.size(); ++i)
        look.drawButton(context, buttonRects_[i], String(buttons_[i]), i == 0, static_cast<int>(i) == pressed_);
}

int AlertSession::buttonAt(Point local) const
{
    for (std::size_t i = 0; i < buttonRects_.size(); ++i)
        if (buttonRects_[i].contains(local))
            return static_cast<int>(i);
    // Also the result for the gaps between buttons; pressed_ uses the same -1 for no button.
    return -1;
}

void AlertSession::handle(const Platform::WindowEvent& event)
{
    const Point local(event.x, event.y);
    switch (event.type) {
    case Type::ButtonDown:
        if (event.button == Platform::WindowEvent::LeftButton) {
            // A press is only remembered and shown. The choice is made on release, so the user can
            // still slide off the button to take it back.
            pressed_ = buttonAt(local);
            window_->redraw();
        }
        return;
    case Type::ButtonUp:
        if (event.button == Platform::WindowEvent::LeftButton) {
            // The first test is needed because a press and a release that both miss the buttons
            // give -1 twice and would otherwise count as a match.
            if (pressed_ >= 0 && buttonAt(local) == pressed_)
                picked_ = pressed_;
            pressed_ = -1;
            if (picked_ < 0)
                window_->redraw();
        }
        return;
    case Type::KeyDown:
        if (event.character == Platform::KeyCharacter::Return || event.character == Platform::KeyCharacter::Enter) {
            picked_ = 0;
        } else if (event.character == Platform::KeyCharacter::Escape) {
            // Escape looks for a button titled exactly "Cancel", then accepts a lone button. A box
            // with "Yes" and "No" ignores the key and stays open, as neither answer can be
            // assumed.
            const auto cancel = std::find(buttons_.begin(), buttons_.end(), std::string("Cancel"));
            if (cancel != buttons_.end())
                picked_ = static_cast<int>(cancel - buttons_.begin());
            else if (buttons_.size() == 1)
                picked_ = 0;
        }
        return;
    default:
        return;
    }
}

} // namespace UI::Native
