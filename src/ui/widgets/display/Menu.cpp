/*
 * Keeps a column of text rows, each with a child text window, a rectangle and a signal, and runs
 * them as a pop-up. Adding a row resizes the menu, which lays the rows out again. Popping up takes
 * the frame's mouse capture, so clicks outside arrive here too and close the menu. Mouse handlers
 * turn a point into a row index, and activate emits that row's signal. The popped mark blocks
 * further rows and outlives close; only clear resets it, so each refill must begin with clear.
 */
#include "ui/widgets/display/Menu.h"

#include "ui/core/Frame.h"
#include "ui/core/PropertyTypes.h"
#include "ui/draw/DrawContext.h"
#include "ui/draw/Font.h"
#include "ui/widgets/display/Text.h"

#include <algorithm>
#include <cstdlib>

namespace UI {

namespace {
const String kColorProperty("Color");
constexpr std::uint32_t kBackgroundFallback = 0xFF3C3C3Cu;
constexpr int kFramedRowHeight = 22;
constexpr int kPlainRowHeight = 18;
constexpr int kPlainVerticalMargin = 1;
constexpr int kHorizontalMargin = 8;

std::uint8_t alphaOf(std::uint32_t colour) { return static_cast<std::uint8_t>(colour >> 24); }
} // namespace

Menu::Menu(Frame* frame, Window* parent, const String& name, MenuStyle style)
    : Window(frame, parent, name)
    , style_(style)
{
    // Framed rows touch each other at a pitch of 22; the others have a one pixel margin above and
    // below, a pitch of 18 + 2 = 20.
    const bool framed = style_ == MenuStyle::Framed;
    rowHeight_ = framed ? kFramedRowHeight : kPlainRowHeight;
    verticalMargin_ = framed ? 0 : kPlainVerticalMargin;
    horizontalMargin_ = kHorizontalMargin;
    addColorProperty(kSeparatorColorProperty, "ComboBoxPopupSeparatorColor", 0xFF0AC850u, separatorColor_);
    addColorProperty(kDisabledItemColorProperty, "MenuUnselectedColor", 0xFF646464u, disabledItemColor_);
    addColorProperty(kDisabledTextColorProperty, "MenuTextUnselectedColor", 0xFFBEBEBEu, disabledTextColor_);
    reloadStyle();
    setDynamicLayout(DynamicLayout::Internal);
    hide();
}

Menu::~Menu()
{
    // The rows' texts are our children; they go here, through their records, and not again with the window.
    items_.clear();
}

// Ties a colour property to a member: the property starts from the palette or the fallback, and
// each change is copied to the member and repaints. The handler keeps a reference to the field, so
// pass only members of this menu.
void Menu::addColorProperty(const String& name, const char* paletteName, std::uint32_t fallback, std::uint32_t& field)
{
    const checked_value<unsigned> palette = getPaletteColor(String(paletteName));
    AddStyledProperty<unsigned>(name, PropertyType::kColor, palette.m_bValid ? palette.m_val : fallback);
    const auto read = [this, name, &field] {
        const checked_value<unsigned> value = GetValue<unsigned>(name);
        // An unset property gives 0, which has zero alpha.
        field = value.m_bValid ? value.m_val : 0u;
        invalidate();
    };
    ObtainSignal(GetPropertySignal(name)).connect(this, read);
    // Loads the starting value, since the handler otherwise runs only on a change.
    read();
}

// Reads the palette colours that are not properties of their own; the separator and disabled
// colours arrive through their property handlers instead. The background goes into the window's
// colour property.
void Menu::reloadStyle()
{
    const auto colour = [this](const char* key, std::uint32_t fallback) {
        const checked_value<unsigned> value = getPaletteColor(String(key));
        return value.m_bValid ? value.m_val : fallback;
    };
    frameColor_ = colour("MenuFrameColor", 0xFF0A963Cu);
    selectedColor_ = colour("MenuSelectedColor", 0xFF0AFF64u);
    unselectedColor_ = colour("MenuUnselectedColor", 0xFF0A9678u);
    textSelectedColor_ = colour("MenuTextSelectedColor", 0xFF960A32u);
    textUnselectedColor_ = colour("MenuTextUnselectedColor", 0xFF960A32u);
    SetValue<unsigned>(kColorProperty, colour("DialogBackgroundColor", kBackgroundFallback));
    invalidate();
}

// ---- rows -----------------------------------------------------------------------------------------------

Text* Menu::makeItemText(const String& text)
{
    // The name carries the index the row is about to get, so this must run before the row is
    // added.
    return new Text(getFrame(), this, String("Text Item %1").Arg(static_cast<unsigned>(items_.size())), text,
        checked_value<unsigned>(0u), DynamicLayout::Internal, {}, {}, {}, true);
}

void Menu::clear()
{
    popped_ = false;
    // The highlight is an index into the rows, so it must not outlast them.
    highlight_ = {};
    items_.clear();
    resizeToItems();
}

// The signal is held through a shared pointer, so the returned reference survives later additions
// that move the row records. It ends with clear, unless an emission still holds the signal.
Signal<>& Menu::addTextItem(const String& text)
{
    if (popped_)
        return dummy_;
    Item item;
    item.text.reset(makeItemText(text));
    item.activated = std::make_shared<Signal<>>();
    items_.push_back(std::move(item));
    resizeToItems();
    return *items_.back().activated;
}

void Menu::addDisabledItem(const String& text)
{
    if (popped_)
        return;
    Item item;
    item.text.reset(makeItemText(text));
    item.text->setFont(checked_value<unsigned>(kDisabledFontId));
    // Clicking a disabled row still emits this signal, but no caller can reach it to connect, so
    // the menu just closes.
    item.activated = std::make_shared<Signal<>>();
    item.disabled = true;
    items_.push_back(std::move(item));
    resizeToItems();
}

Text* Menu::getItemText(unsigned index) const { return index < items_.size() ? items_[index].text.get() : nullptr; }

Rect Menu::getItemRect(unsigned index) const { return index < items_.size() ? items_[index].rect : Rect(); }

// As wide as the widest text plus 8 pixels either side, and one pixel taller than the rows
// together: three framed rows give 1 + 3 * 22 = 67.
void Menu::resizeToItems()
{
    int width = 0;
    for (const Item& item : items_)
        width = std::max(width, item.text->getWidth() + 2 * horizontalMargin_);
    const int height = 1 + static_cast<int>(items_.size()) * (rowHeight_ + 2 * verticalMargin_);
    // A changed size is laid out through resized; an unchanged one is laid out directly below.
    const bool same = width == getWidth() && height == getHeight();
    setSize(width, height);
    if (same)
        layoutItems();
}

void Menu::resized() { layoutItems(); }

void Menu::layoutItems()
{
    const int w = getWidth();
    const int pitch = rowHeight_ + 2 * verticalMargin_;
    // One height, that of font 0, centres every row, so disabled rows in their other font use the
    // same baseline offset.
    const int fontHeight = Text::measureString(getFrame(), String("X"), checked_value<unsigned>(0u)).height;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        Item& item = items_[i];
        // In the plain style row 1 starts at 1 + 20 = 21 and ends at 38.
        const int top = verticalMargin_ + static_cast<int>(i) * pitch;
        item.rect = Rect(verticalMargin_, w - 1 - verticalMargin_, top, top + rowHeight_ - 1);
        Text* text = item.text.get();
        text->setRect(
            (w - text->getWidth()) / 2, top + (rowHeight_ - fontHeight) / 2, text->getWidth(), text->getHeight());
    }
    invalidate();
}

// ---- showing --------------------------------------------------------------------------------------------

void Menu::popUpAt(Point click)
{
    Frame* frame = getFrame();
    if (frame == nullptr)
        return;
    const int width = getWidth();
    const int height = getHeight();
    // In a frame 800 wide, a menu of 120 clicked at x = 750 moves to 680. The outer max keeps a
    // menu larger than the frame at 0, so it overflows to the right and bottom.
    const int x = std::max(0, std::min(click.x, frame->getSize().width - width));
    const int y = std::max(0, std::min(click.y, frame->getSize().height - height));
    // Stores the click relative to the menu, here x = 750 - 680 = 70, for rightMouseUp to
    // recognise the opening button's release.
    setPosition(checked_value<Point>(Point(click.x - x, click.y - y)));
    setFrameRect(x, y, width, height);
    popUp();
}

bool Menu::popUpContextMenu(Window& owner, Point position, const std::vector<Row>& rows)
{
    Frame* frame = owner.getFrame();
    // Only some frames keep a context menu; without one the click is left to others.
    Menu* menu = frame ? dynamic_cast<Menu*>(frame->getMenuWindow()) : nullptr;
    if (menu == nullptr)
        return false;
    // Must come first: a menu that has been popped up refuses rows and would connect the handlers
    // to the signal that never fires.
    menu->clear();
    for (const Row& row : rows) {
        std::function<void()> chosen = row.chosen;
        menu->addTextItem(row.text).connect(&owner, std::move(chosen));
    }
    const Point at = owner.getAbsolutePosition();
    menu->popUpAt(Point(at.x + position.x, at.y + position.y));
    return true;
}

void Menu::popUp()
{
    if (items_.empty())
        return;
    show();
    moveAbove(nullptr);
    if (Frame* frame = getFrame())
        frame->setCaptureWindow(this);
    popped_ = true;
}

void Menu::close()
{
    // Another window may have taken the capture meanwhile; it is left alone then.
    if (Frame* frame = getFrame(); frame && frame->getCaptureWindow() == this)
        frame->clearCaptureWindow();
    highlight_ = {};
    hide();
    // Emitted last, so handlers find the menu already hidden and the capture released.
    closed_.emit();
}

checked_value<unsigned> Menu::itemAtPoint(Point point) const
{
    // The test for inside also guards the division: y = -1 would otherwise round to row 0.
    if (items_.empty() || !inside(point))
        return {};
    // Margins count as part of their row. The extra bottom pixel belongs to none: with three
    // framed rows y = 66 gives 66 / 22 = 3, which is out of range.
    const unsigned row = static_cast<unsigned>(point.y / (rowHeight_ + 2 * verticalMargin_));
    return row < items_.size() ? checked_value<unsigned>(row) : checked_value<unsigned>();
}

// An unset index removes the highlight; one beyond the rows is ignored and the old highlight
// stays.
void Menu::setHighlight(const checked_value<unsigned>& index)
{
    if (index.m_bValid && index.m_val >= items_.size())
        return;
    highlight_ = index;
    invalidate();
}

bool Menu::inside(Point point) const
{
    return point.x >= 0 && point.x <= getWidth() - 1 && point.y >= 0 && point.y <= getHeight() - 1;
}

void Menu::activate(const checked_value<unsigned>& index)
{
    if (!index.m_bValid || index.m_val >= items_.size())
        return;
    // A handler may clear the menu; the signal must outlive its own emission.
    const std::shared_ptr<Signal<>> signal = items_[index.m_val].activated;
    signal->emit();
}

// ---- mouse ----------------------------------------------------------------------------------------------

bool Menu::mouseDown(Point position, std::uint32_t)
{
    const checked_value<unsigned> index = itemAtPoint(position);
    if (index.m_bValid)
        activate(index);
    close();
    return true;
}

bool Menu::mouseMove(Point position, std::uint32_t)
{
    // Leaving the menu keeps the last highlight, as the move is not handled.
    if (!inside(position))
        return false;
    setHighlight(itemAtPoint(position));
    return true;
}

// Unlike a left press, this closes before it activates, so the row's handler runs with the menu
// hidden and the mouse released. The index is taken first, and activate checks it again in case a
// close handler removed rows.
bool Menu::rightMouseDown(Point position, std::uint32_t)
{
    const checked_value<unsigned> index = itemAtPoint(position);
    close();
    activate(index);
    return true;
}

// Lets the user hold the button, drag to a row and release to choose it. With the opening click at
// (70, 0), a release at (74, 4) leaves the menu open, while one at (75, 0) counts as a choice; a
// release off the rows just closes.
bool Menu::rightMouseUp(Point position, std::uint32_t)
{
    const auto near
        = [](Point a, Point b) { return std::abs(a.x - b.x) <= kReleaseSlop && std::abs(a.y - b.y) <= kReleaseSlop; };
    if ((anchor_.m_bValid && near(position, anchor_.m_val)) || near(position, Point(0, 0)))
        return true;
    const checked_value<unsigned> index = itemAtPoint(position);
    activate(index);
    close();
    return true;
}

// ---- drawing --------------------------------------------------------------------------------------------

void Menu::draw(DrawContext& context)
{
    switch (style_) {
    case MenuStyle::Plain:
        Window::draw(context);
        break;
    case MenuStyle::Framed:
        drawFramed(context);
        break;
    default:
        break;
    }
}

void Menu::drawFramed(DrawContext& context)
{
    const int w = getWidth();
    const int h = getHeight();
    context.drawRect(Rect(0, w - 1, 0, h - 1), 0, frameColor_, alphaOf(frameColor_));
    context.drawRect(Rect(1, w - 2, 1, h - 2), 1, unselectedColor_, alphaOf(unselectedColor_));
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const Item& item = items_[i];
        const Rect& r = item.rect;
        const bool lit = highlight_.m_bValid && highlight_.m_val == i;
        // A disabled row never gets the selected fill, though it can hold the highlight.
        if (lit && !item.disabled)
            context.drawRect(
                Rect(r.left + 3, r.right - 3, r.top + 3, r.bottom - 2), 1, selectedColor_, alphaOf(selectedColor_));
        // Draws a dotted line on the top pixel row of each item but the first, one pixel in two.
        // The fills start at least two pixels lower and leave it visible.
        if (i > 0)
            for (int x = 2; x < w - 2; x += 2)
                context.drawRect(Rect(x, x, r.top, r.top), 1, separatorColor_, alphaOf(separatorColor_));
        std::uint32_t textColour = lit ? textSelectedColor_ : textUnselectedColor_;
        if (item.disabled) {
            context.drawRect(Rect(r.left + 2, r.right - 2, r.top + 2, r.bottom - 1), 1, disabledItemColor_,
                alphaOf(disabledItemColor_));
            textColour = disabledTextColor_;
        }
        // Setting an unchanged colour fires nothing, so drawing does not keep invalidating itself.
        if (item.text->GetValue<unsigned>(kColorProperty).m_val != textColour
            || !item.text->GetValue<unsigned>(kColorProperty).m_bValid)
            item.text->SetValue<unsigned>(kColorProperty, textColour);
    }
    // Comes after the loop so that the row texts, which are child windows, already have their new
    // colours and lie over the fills.
    Window::draw(context);
}

} // namespace UI
