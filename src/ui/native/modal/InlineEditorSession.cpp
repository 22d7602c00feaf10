/*
 * Runs a one-line text editor in a modal loop over a host view and reports whether the edit was
 * committed. Window events enter through handle, which lets react and key change the buffer and
 * then tells the accessibility bridge. Painting and mouse hits both measure from textOrigin, so
 * they share the scroll offset it keeps. finish stores the outcome and sets the flag that ends the
 * loop; run never resets that flag, so one object serves one run.
 */
#include "ui/native/modal/InlineEditorSession.h"

#include "ui/draw/DrawContext.h"
#include "ui/draw/Font.h"
#include "ui/native/HVFrameView.h"
#include "ui/native/accessibility/AccessibleBusBridge.h"
#include "ui/native/modal/KeyWaitSession.h"
#include "ui/native/modal/PanelLook.h"

#include <algorithm>

namespace UI::Native {

namespace {
using Type = Platform::WindowEvent::Type;
namespace Key = Platform::KeyCharacter;
constexpr const char* kTextType = "UTF8_STRING";
constexpr int kVerticalInsetPx = 4;
} // namespace

// A width of zero or less becomes the default. The font is kept as a plain pointer, so it must
// outlive the session.
InlineEditorSession::InlineEditorSession(Platform::WindowSystem& system, void* view, Point centre,
    const std::string& text, int widthPx, std::vector<char> rejectedCharacters, int alignment, Font* font)
    : system_(system)
    , view_(view)
    , centre_(centre)
    , width_(widthPx > 0 ? widthPx : kDefaultWidthPx)
    , rejected_(std::move(rejectedCharacters))
    , alignment_(alignment)
    , font_(font ? font : &PanelLook::get().font())
    , buffer_(text)
{
}

InlineEditorSession::~InlineEditorSession() = default;

InlineEditorSession::Outcome InlineEditorSession::run()
{
    HVFrameView* frameView = HVFrameView::fromNativeView(view_);
    Platform::NativeWindow* host = frameView ? frameView->getNativeWindow() : nullptr;
    if (!host)
        return Outcome::Cancelled;
    // Text height plus an inset above and below: a 14 px font gives 22. The default height steps
    // in only when this sum is not positive.
    const int fitted = font_->getHeight() + 2 * kVerticalInsetPx;
    const int height = fitted > 0 ? fitted : kDefaultHeightPx;
    const Platform::WindowPoint origin = host->getScreenOrigin();
    // The centre is in view coordinates, so the view's screen origin is added: origin 500, centre
    // 200 and width 100 put the left edge at 650.
    const Rect rect(Point(origin.x + centre_.x - width_ / 2, origin.y + centre_.y - height / 2), Size(width_, height));
    window_ = std::make_unique<ModalPanelWindow>(
        system_, [this](DrawContext& context, Size size) { paint(context, size); },
        [this](const Platform::WindowEvent& event) { handle(event); });
    if (!window_->open(rect, true))
        return Outcome::Cancelled;
    // The loop's second check asks whether this pointer still maps to a frame view, so a view that
    // vanishes during the edit ends it as cancelled.
    void* const view = view_;
    AccessibleBusBridge::panelOpened(*this);
    const bool ended = runModalLoop(
        system_, [this] { return done_; }, [view] { return HVFrameView::fromNativeView(view) != nullptr; });
    AccessibleBusBridge::panelClosed(*this);
    window_->close();
    return ended ? outcome_ : Outcome::Cancelled;
}

Platform::AccessibleBusTextRange InlineEditorSession::panelSelection() const
{
    // Readers count characters; the buffer counts bytes.
    const std::string& text = buffer_.text();
    // Counts the bytes before an offset that are not UTF-8 continuation bytes (10xxxxxx): in
    // "aéb", where é takes two bytes, byte offset 3 is character 2.
    const auto characters = [&text](std::size_t bytes) {
        return static_cast<std::int32_t>(std::count_if(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(bytes),
            [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
    };
    // Anchor first, caret second, unsorted: with the caret left of the anchor, the start is
    // greater than the end.
    return {characters(buffer_.anchor()), characters(buffer_.caret())};
}

// Returns the window x where the text starts and updates scrollPx_ on the way, so it cannot be
// const. With the buffer unchanged a second call gives the same result, which lets paint call it
// several times in one pass.
int InlineEditorSession::textOrigin()
{
    const int inner = width_ - 2 * kTextInsetPx;
    const int full = font_->getTextWidth(String(buffer_.text()), 1.0f);
    if (full <= inner) {
        scrollPx_ = 0;
        if (alignment_ == 1)
            return kTextInsetPx + (inner - full) / 2;
        if (alignment_ == 2)
            return kTextInsetPx + inner - full;
        return kTextInsetPx;
    }
    // Longer than the field: scroll just enough to keep the caret in view.
    const int caretX = font_->getTextWidth(String(buffer_.text().substr(0, buffer_.caret())), 1.0f);
    // With 92 px inside, a caret at 120 scrolls by 28 and lands on the right inner edge.
    if (caretX - scrollPx_ > inner)
        scrollPx_ = caretX - inner;
    if (caretX - scrollPx_ < 0)
        scrollPx_ = caretX;
    // Deleting text can leave the old offset too large; the clamp keeps the text's end at the
    // right edge. With 150 px of text in 92, the limit is 58.
    scrollPx_ = std::clamp(scrollPx_, 0, full - inner);
    return kTextInsetPx - scrollPx_;
}

int InlineEditorSession::xOf(std::size_t position)
{
    const int origin = textOrigin();
    return origin + font_->getTextWidth(String(buffer_.text().substr(0, position)), 1.0f);
}

// Measures the text up to each character boundary and keeps the one nearest to x; on a tie the
// earlier one stays. With boundaries at 4, 12 and 20, x 15 gives the second, 3 px away against 5.
std::size_t InlineEditorSession::positionAt(int x)
{
    const int origin = textOrigin();
    std::size_t best = 0;
    int bestDistance = std::abs(x - origin);
    for (std::size_t p = buffer_.nextBoundary(0); p > best; p = buffer_.nextBoundary(p)) {
        const int distance = std::abs(x - (origin + font_->getTextWidth(String(buffer_.text().substr(0, p)), 1.0f)));
        if (distance < bestDistance) {
            best = p;
            bestDistance = distance;
        }
        if (p >= buffer_.text().size())
            break;
    }
    return best;
}

void InlineEditorSession::paint(DrawContext& context, Size size)
{
    const Rect all(Point(0, 0), size);
    context.drawRect(all, 1, PanelLook::kFieldBackground, 255);
    context.drawRect(all, 0, PanelLook::kHighlight, 255);
    const Rect inner(1, size.width - 2, 1, size.height - 2);
    context.setClip(inner);
    const int top = (size.height - font_->getHeight()) / 2;
    if (buffer_.hasSelection()) {
        // The selection is drawn before the text so that the glyphs stay on top. Rect edges are
        // inclusive, hence the - 1 on the right and bottom.
        const int from = xOf(buffer_.selectionStart());
        const int to = xOf(buffer_.selectionEnd());
        context.drawRect(Rect(from, to - 1, top, top + font_->getHeight() - 1), 1, PanelLook::kSelection, 255);
    }
    context.drawText(*font_, Point(textOrigin(), top), String(buffer_.text()), PanelLook::kText, 255);
    if (!buffer_.hasSelection()) {
        const int x = xOf(buffer_.caret());
        context.drawLine(Point(x, top), Point(x, top + font_->getHeight() - 1), PanelLook::kText, false, 255);
    }
    context.setClip(all);
}

void InlineEditorSession::finish(Outcome outcome)
{
    outcome_ = outcome;
    done_ = true;
}

void InlineEditorSession::copy()
{
    // Returning here leaves the clipboard as it was when nothing is selected.
    if (!buffer_.hasSelection())
        return;
    const std::string selected = buffer_.selectedText();
    system_.setClipboard({{kTextType, std::vector<std::uint8_t>(selected.begin(), selected.end())}});
}

void InlineEditorSession::paste()
{
    const std::optional<std::vector<std::uint8_t>> bytes = system_.getClipboard(kTextType);
    if (bytes)
        buffer_.insert(std::string(bytes->begin(), bytes->end()));
}

void InlineEditorSession::handOnClick(const Platform::WindowEvent& event)
{
    // The click belongs to whatever lies under it; it is handed on once the editor has closed, so the
    // widget sees the committed value.
    handClickOn(system_, event, window_->toScreen(event));
}

void InlineEditorSession::key(const Platform::WindowEvent& event)
{
    const bool shift = (event.modifiers & Platform::ModifierShift) != 0;
    const bool command = (event.modifiers & Platform::ModifierCommand) != 0;
    const std::uint32_t others = event.modifiers & (Platform::ModifierControl | Platform::ModifierOption);
    // These keys end the edit whatever modifiers are held, because they are tested before the Ctrl
    // branch.
    switch (event.character) {
    case Key::Escape:
        finish(Outcome::Cancelled);
        return;
    case Key::Return:
    case Key::Enter:
    case '\n':
    case Key::Tab:
    case Key::BackTab:
        finish(Outcome::Committed);
        return;
    default:
        break;
    }
    if (command) {
        // Editing keys only with Ctrl alone; every other Ctrl key is swallowed.
        if (others == 0 && !shift) {
            switch (event.character) {
            case 'x':
                // Cut is a copy followed by inserting nothing over the selection; the copy must
                // come first, while the selected text is still there.
                copy();
                buffer_.insert({});
                break;
            case 'c':
                copy();
                break;
            case 'v':
                paste();
                break;
            case 'a':
                buffer_.selectAll();
                break;
            default:
                break;
            }
        }
        window_->redraw();
        return;
    }
    switch (event.character) {
    case Key::Left:
        buffer_.moveLeft(shift);
        break;
    case Key::Right:
        buffer_.moveRight(shift);
        break;
    case Key::Home:
    case Key::Up:
        buffer_.moveHome(shift);
        break;
    case Key::End:
    case Key::Down:
        buffer_.moveEnd(shift);
        break;
    case Key::Backspace:
        buffer_.deleteBackward();
        break;
    case Key::Delete:
        buffer_.deleteForward();
        break;
    default:
        if (event.text.size() == 1 && std::find(rejected_.begin(), rejected_.end(), event.text[0]) != rejected_.end())
            return;
        // The key's character is tested too, for when its text is not exactly one byte. Below 128
        // the cast to char keeps the value; a character such as é is above that and passes both
        // tests.
        if (event.character < 128
            && std::find(rejected_.begin(), rejected_.end(), static_cast<char>(event.character)) != rejected_.end())
            return;
        buffer_.insert(event.text);
        break;
    }
    window_->redraw();
}

void InlineEditorSession::handle(const Platform::WindowEvent& event)
{
    react(event);
    // Once finish has run no change is reported; run announces the close instead.
    if (!done_)
        AccessibleBusBridge::panelChanged(*this);
}

void InlineEditorSession::react(const Platform::WindowEvent& event)
{
    if (done_)
        return;
    const Platform::WindowRect r = window_->nativeWindow()->getRect();
    // Event coordinates are relative to this window, so a click outside it shows up as negative or
    // too large.
    const bool inside = event.x >= 0 && event.y >= 0 && event.x < r.width && event.y < r.height;
    switch (event.type) {
    case Type::KeyDown:
        key(event);
        return;
    case Type::ButtonDown:
        if (!inside) {
            finish(Outcome::Committed);
            handOnClick(event);
            return;
        }
        if (event.button != Platform::WindowEvent::LeftButton)
            return;
        {
            // The click that opened the editor may still count as a double click: take it as a single one.
            const int clicks = firstClickPending_ ? 1 : event.clickCount;
            // Cleared by the first left click inside, so a click count of 2 places the caret that
            // time and selects everything from then on.
            firstClickPending_ = false;
            if (clicks >= 2) {
                buffer_.selectAll();
            } else {
                buffer_.setCaret(positionAt(event.x), (event.modifiers & Platform::ModifierShift) != 0);
                selecting_ = true;
            }
        }
        window_->redraw();
        return;
    case Type::Motion:
        // Only a single click sets selecting_, so moving the mouse after a double click does not
        // disturb the full selection.
        if (selecting_) {
            buffer_.setCaret(positionAt(event.x), true);
            window_->redraw();
        }
        return;
    case Type::ButtonUp:
        selecting_ = false;
        return;
    // Losing the focus or being asked to close keeps what was typed, whereas a destroyed parent
    // discards it.
    case Type::FocusOut:
    case Type::CloseRequest:
        finish(Outcome::Committed);
        return;
    case Type::ParentDestroyed:
        finish(Outcome::Cancelled);
        return;
    default:
        return;
    }
}

} // namespace UI::Native
