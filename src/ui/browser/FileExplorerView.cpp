/*
 * Lists a folder tree as rows of equal height and looks after selection, scrolling and the
 * remembered expanded folders. The tree lives in model_; rebuild turns it into rows_, and drawing,
 * hit testing and scrolling work on indexes into rows_. Selections and expanded folders are kept
 * as paths, so they outlive a rebuild, while a row index or pointer does not. firstRow_ ties the
 * list to its scroll bar: scrollRowIntoView sets it and updateScrollBar passes it to the bar,
 * while scrollBarMoved sets it from the bar.
 */
#include "ui/browser/FileExplorerView.h"

#include "base/ConfigFile.h"
#include "base/Path.h"
#include "base/PropertySerializer.h"
#include "ui/browser/AccessibleBrowser.h"
#include "ui/core/Canvas.h"
#include "ui/core/Frame.h"
#include "ui/core/PropertyTypes.h"
#include "ui/draw/DIBits.h"
#include "ui/draw/DrawContext.h"
#include "ui/draw/Font.h"
#include "ui/widgets/controls/ScrollBar.h"

#include <algorithm>

namespace UI {

namespace {

const String kTextFontProperty("Text Font");
const String kSelectedTextColorProperty("Selected Text Color");
const String kTextColorProperty("Text Color");
const String kOutlineColorProperty("Outline Color");
const String kSelectedFillColorProperty("Selected Fill Color");
const String kHighlightFillColorProperty("Highlight Fill Color");
const String kSelectedFillAlphaProperty("Selected Fill Alpha");
const String kIconOffsetProperty("Built-in Icon Offset");
const String kTextXOffsetProperty("Text X-Offset");
const String kAllowEnterProperty("Allow Enter Functionality");
const String kAlternateRowsProperty("Use Alternate Row Background Colors");
const String kAlternateRowColorProperty("Alternate Row Background Color");

// The header starts the colour fields with these same numbers, and draw falls back to them through
// colorOr when a field holds no value; change both places together.
constexpr std::uint32_t kDefaultTextColor = 0xFFFFFFFFu;
constexpr std::uint32_t kDefaultSelectedFillColor = 0xFF00FF00u;
constexpr std::uint32_t kDefaultHighlightFillColor = 0xFF008800u;
constexpr std::uint32_t kDefaultOutlineColor = 0xFF00FF00u;
constexpr std::uint32_t kDefaultAlternateRowColor = 0xFFFFFFFFu;
/// The scroll bar sits this far beside a view whose scroll bar is outside it.
constexpr int kOutsideScrollBarGapPx = 3;

} // namespace

FileExplorerView::FileExplorerView(Frame* frame, Window* parent, const String& name, Util::ConfigFile* config,
    const String& configKey, const String&, std::shared_ptr<DIBits> icon1, std::shared_ptr<DIBits> icon2,
    std::shared_ptr<DIBits> icon3, std::shared_ptr<DIBits> icon4, std::shared_ptr<DIBits> icon5,
    std::shared_ptr<DIBits> icon6, bool scrollBarOutside)
    : Window(frame, parent, name)
    , config_(config)
    , configKey_(configKey)
    , scrollBarOutside_(scrollBarOutside)
    , icons_{std::move(icon1), std::move(icon2), std::move(icon3), std::move(icon4), std::move(icon5), std::move(icon6)}
{
    registerAccessibleBrowser();
    model_.setSorter(this);
    if (Canvas* canvas = getCanvas()) {
        // A bar inside the view is its child, one outside is a sibling. Without a canvas there is
        // no bar, which is why the other methods test scrollBar_ for null.
        scrollBar_ = canvas->windowCreators.createScrollBar(
            frame, scrollBarOutside_ ? parent : this, String("Scroll Bar"), Orientation::Vertical);
    }
    if (scrollBar_) {
        scrollBar_->positionChangedSignal().connect(this, [this](int) { scrollBarMoved(); });
        // A sibling scroll bar may go before us with the parent's children.
        scrollBar_->destroyedSignal().connect(this, [this] { scrollBar_ = nullptr; });
    }
    // A missing or empty picture leaves the header's indent of 11, so nested rows are still
    // indented.
    if (icons_[3] && icons_[3]->width > 0)
        indentUnit_ = icons_[3]->width;
    // The font property is added with this type, so the type is made known to the serializer
    // before registerProperties runs.
    if (Canvas* canvas = getCanvas(); canvas && canvas->propertySerializer)
        ensureEnumPropertyType<DefaultFont>(*canvas->propertySerializer, kTextFontPropertyType);
    registerProperties();
}

FileExplorerView::~FileExplorerView()
{
    // A scroll bar beside the view belongs to the parent's children but is ours to remove.
    if (scrollBar_ && scrollBarOutside_) {
        // The member is null before the bar goes, so code that runs during the delete finds no
        // bar. A bar already being destroyed must not be deleted a second time.
        ScrollBar* bar = std::exchange(scrollBar_, nullptr);
        if (!bar->isDestroying())
            delete bar;
    }
}

// Adds the property and keeps `field` in step with it. The handler holds a reference to `field`,
// so it must live as long as the connection, as a member does; a local would dangle. An invalid
// value is stored as it is and left to colorOr.
void FileExplorerView::addColorProperty(const String& name, std::uint32_t fallback, checked_value<std::uint32_t>& field)
{
    AddStyledProperty<unsigned>(name, PropertyType::kColor, fallback);
    ObtainSignal(GetPropertySignal(name)).connect(this, [this, name, &field] {
        field = GetValue<unsigned>(name);
        invalidate();
    });
}

void FileExplorerView::registerProperties()
{
    AddStyledProperty<DefaultFont>(kTextFontProperty, kTextFontPropertyType, DefaultFont::Normal);
    ObtainSignal(GetPropertySignal(kTextFontProperty)).connect(this, [this] {
        const checked_value<DefaultFont> font = GetValue<DefaultFont>(kTextFontProperty);
        folderFont_ = fileFont_ = font.ValueOr(DefaultFont::Normal);
        invalidate();
    });
    addColorProperty(kSelectedTextColorProperty, kDefaultTextColor, selectedTextColor_);
    addColorProperty(kTextColorProperty, kDefaultTextColor, textColor_);
    addColorProperty(kOutlineColorProperty, kDefaultOutlineColor, outlineColor_);
    addColorProperty(kSelectedFillColorProperty, kDefaultSelectedFillColor, selectedFillColor_);
    addColorProperty(kHighlightFillColorProperty, kDefaultHighlightFillColor, highlightFillColor_);
    AddStyledProperty<unsigned>(kSelectedFillAlphaProperty, PropertyType::kUInt, 130u);
    ObtainSignal(GetPropertySignal(kSelectedFillAlphaProperty)).connect(this, [this] {
        selectedFillAlpha_ = GetValue<unsigned>(kSelectedFillAlphaProperty).ValueOr(0u);
        invalidate();
    });
    AddStyledProperty<Point>(kIconOffsetProperty, PropertyType::kPoint, Point(5, 4));
    ObtainSignal(GetPropertySignal(kIconOffsetProperty)).connect(this, [this] {
        iconOffset_ = GetValue<Point>(kIconOffsetProperty).ValueOr(Point());
        invalidate();
    });
    AddStyledProperty<int>(kTextXOffsetProperty, PropertyType::kInt, 0);
    ObtainSignal(GetPropertySignal(kTextXOffsetProperty)).connect(this, [this] {
        textXOffset_ = GetValue<int>(kTextXOffsetProperty).ValueOr(0);
        invalidate();
    });
    AddStyledProperty<bool>(kAllowEnterProperty, PropertyType::kBool, false);
    ObtainSignal(GetPropertySignal(kAllowEnterProperty)).connect(this, [this] {
        allowEnter_ = GetValue<bool>(kAllowEnterProperty).ValueOr(false);
    });
    AddStyledProperty<bool>(kAlternateRowsProperty, PropertyType::kBool, false);
    ObtainSignal(GetPropertySignal(kAlternateRowsProperty)).connect(this, [this] {
        alternateRows_ = GetValue<bool>(kAlternateRowsProperty).ValueOr(false);
    });
    addColorProperty(kAlternateRowColorProperty, kDefaultAlternateRowColor, alternateRowColor_);
}

// ---- drawing ---------------------------------------------------------------------------------------

int FileExplorerView::scrollBarWidthInside() const
{
    return scrollBar_ && !scrollBarOutside_ && scrollBar_->isVisible() ? scrollBar_->getWidth() : 0;
}

bool FileExplorerView::isRowSelected(const FileExplorerRow& row) const
{
    if (std::find(selectedFiles_.begin(), selectedFiles_.end(), row.path) != selectedFiles_.end())
        return true;
    return row.folder
        && std::find(selectedFolders_.begin(), selectedFolders_.end(), row.path) != selectedFolders_.end();
}

// Paints the rows that are at least partly visible, then the border over them, then the base
// window. Within a row the order is stripe, selection, drop highlight, pictures and text, each on
// top of the one before.
void FileExplorerView::draw(DrawContext& context)
{
    const int w = getWidth();
    const int h = getHeight();
    const int s = scrollBarWidthInside();
    const std::uint8_t alpha = getDrawAlpha();
    // The property is taken off the alpha: 255 less 130 draws the fill at 125, so a greater value
    // gives a fainter fill. Without the clamp a view faded to 100 would give -30, which the cast
    // to eight bits turns into 226.
    const int selectedAlpha = std::clamp(static_cast<int>(alpha) - static_cast<int>(selectedFillAlpha_), 0, 255);
    Canvas* canvas = getCanvas();
    const std::size_t end
        = std::min<std::size_t>(rows_.size(), firstRow_ + static_cast<std::size_t>(getVisibleRowCount()));
    for (std::size_t index = firstRow_; index < end; ++index) {
        const FileExplorerRow& row = rows_[index];
        const int top = static_cast<int>(index - firstRow_) * kRowHeight;
        const Rect rect(0, w - 1 - s, top, top + kRowHeight - 1);
        const int x0 = indentOf(row);
        // The parity is that of the index in rows_, not of the place on the screen, so a stripe
        // stays with its row while scrolling.
        if (index % 2 == 0 && alternateRows_)
            context.drawRect(rect, 1, colorOr(alternateRowColor_, kDefaultAlternateRowColor), alpha);
        const bool selected = isRowSelected(row);
        if (selected)
            context.drawRect(rect, 1, colorOr(selectedFillColor_, kDefaultSelectedFillColor),
                static_cast<std::uint8_t>(selectedAlpha));
        if (dragging_ && dropTarget_.IsValid() && dropTarget_.Value() == index
            && (!pressedRow_.IsValid() || pressedRow_.Value() != index))
            context.drawRect(rect, 0, colorOr(highlightFillColor_, kDefaultHighlightFillColor),
                static_cast<std::uint8_t>(selectedAlpha));
        // Plain files keep this start; the branches for folders and special entries set their own,
        // so the Text X-Offset property moves file names alone.
        int textLeft = x0 + 3 + textXOffset_;
        if (row.folder) {
            const std::shared_ptr<DIBits>& arrow = row.expanded ? icons_[2] : icons_[0];
            int arrowWidth = 0;
            if (arrow && arrow->width > 0) {
                arrowWidth = arrow->width;
                context.drawBitmap(
                    *arrow, arrow->getBounds(), Point(x0 + 4, top + (kRowHeight - arrow->height) / 2), alpha);
            }
            int folderIconWidth = 0;
            if (showFolderIcons_ && icons_[5] && icons_[5]->width > 0) {
                folderIconWidth = icons_[5]->width;
                context.drawBitmap(*icons_[5], icons_[5]->getBounds(),
                    Point(x0 + arrowWidth + 5, top + (kRowHeight - icons_[5]->height) / 2), alpha);
            }
            // Measured from the indent unit, not the arrow's width, so a name stays put when the
            // two arrows differ. At depth 2 with a unit of 11 and a folder icon 14 wide, x0 is 13
            // and the text starts at 13 + 11 + 1 + 14 + 6 = 45.
            textLeft = x0 + indentUnit_ + 1 + (showFolderIcons_ ? folderIconWidth : 0) + 6;
        } else if (row.special) {
            textLeft = x0 + 3;
            std::shared_ptr<DIBits> selectedIcon;
            std::shared_ptr<DIBits> icon;
            model_.findSpecialEntry(row.path, selectedIcon, icon);
            // The product passes empty pictures for missing files: both must be there and have pixels.
            if (selectedIcon && icon && selectedIcon->width > 0 && icon->width > 0) {
                const DIBits& shown = selected ? *selectedIcon : *icon;
                context.drawBitmap(shown, shown.getBounds(), Point(x0 + iconOffset_.x, top + iconOffset_.y), alpha);
                textLeft += shown.width + 5;
            }
        }
        const String text
            = flaggedPath.IsValid() && flaggedPath.Value() == row.path ? String("*") + row.name : row.name;
        const std::uint32_t colour
            = selected ? colorOr(selectedTextColor_, kDefaultTextColor) : colorOr(textColor_, kDefaultTextColor);
        // Without a canvas or font the row has no text. Otherwise the text is centred on pixel 9
        // of the 19: a font 12 high starts 3 below the top.
        Font* font = canvas ? canvas->getFont(static_cast<unsigned>(row.folder ? folderFont_ : fileFont_)) : nullptr;
        if (font)
            context.drawText(*font, Point(textLeft, top + 9 - font->getHeight() / 2), text, colour, alpha);
    }
    for (unsigned pass = 0; pass < borderWidth_; ++pass) {
        const int inset = static_cast<int>(pass);
        context.drawRect(
            Rect(inset, w - 1 - inset, inset, h - 1 - inset), 0, colorOr(outlineColor_, kDefaultOutlineColor), alpha);
    }
    Window::draw(context);
}

// ---- tree and rows ---------------------------------------------------------------------------------

String FileExplorerView::getRootFolder() const
{
    const checked_value<String>& root = model_.getRootFolder();
    return root.IsValid() ? Util::Path::Normalize(root.Value()) : String();
}

void FileExplorerView::sortEntries(std::vector<FileExplorerEntry>& entries)
{
    std::sort(entries.begin(), entries.end(), FileExplorer::lessByFileName);
}

// Brings the screen in line with the model. The bar's range depends on the number of rows, so it
// is set after they are built. Pointers and indexes taken earlier have to be looked up again.
void FileExplorerView::rebuild()
{
    model_.buildRows(rows_);
    updateScrollBar();
    invalidate();
}

// The old first row means nothing in another tree, so the list starts at the top. The selection
// and the remembered expanded folders are left as they are.
void FileExplorerView::rescan(const String& folder)
{
    model_.setRootFolder(folder);
    firstRow_ = 0;
    rebuild();
}

void FileExplorerView::refresh() { rebuild(); }

void FileExplorerView::addSpecialEntry(
    const String& name, std::shared_ptr<DIBits> selectedIcon, std::shared_ptr<DIBits> icon)
{
    model_.addSpecialEntry(name, std::move(selectedIcon), std::move(icon));
}

void FileExplorerView::setShowFolderIcons(bool show)
{
    if (show == showFolderIcons_)
        return;
    showFolderIcons_ = show;
    invalidate();
}

// The pointer leads into rows_ and is good until the next rebuild; an empty or too large index
// gives null.
const FileExplorerRow* FileExplorerView::rowAtIndex(checked_value<unsigned> row) const
{
    return row.IsValid() && row.Value() < rows_.size() ? &rows_[row.Value()] : nullptr;
}

// ---- selection ---------------------------------------------------------------------------------------

void FileExplorerView::selectFile(const checked_value<String>& path)
{
    // New paths go to the back, where other methods look for the last selected file. Selecting a
    // listed file again leaves the order alone, so it does not become the last one.
    if (path.IsValid() && std::find(selectedFiles_.begin(), selectedFiles_.end(), path.Value()) == selectedFiles_.end())
        selectedFiles_.push_back(path.Value());
}

void FileExplorerView::selectFolder(const checked_value<String>& path)
{
    if (path.IsValid()
        && std::find(selectedFolders_.begin(), selectedFolders_.end(), path.Value()) == selectedFolders_.end())
        selectedFolders_.push_back(path.Value());
}

// Fills the gap between the topmost and lowest selected file rows, passing over folders. With rows
// 2 and 6 selected in that order and a folder at 4, rows 3 and 5 are appended, which makes row 5
// the last selected.
void FileExplorerView::extendFileSelection()
{
    checked_value<std::size_t> first;
    checked_value<std::size_t> last;
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (std::find(selectedFiles_.begin(), selectedFiles_.end(), rows_[i].path) != selectedFiles_.end()) {
            if (!first.IsValid())
                first = i;
            last = i;
        }
    if (!first.IsValid())
        return;
    for (std::size_t i = first.Value(); i <= last.Value(); ++i)
        if (!rows_[i].folder)
            selectFile(rows_[i].path);
}

// Rows are searched from the top, so when the last file and the last folder both have a row, the
// upper one is taken.
checked_value<unsigned> FileExplorerView::anchorRow() const
{
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (!selectedFiles_.empty() && rows_[i].path == selectedFiles_.back())
            return static_cast<unsigned>(i);
        if (!selectedFolders_.empty() && rows_[i].path == selectedFolders_.back())
            return static_cast<unsigned>(i);
    }
    return {};
}

bool FileExplorerView::isSpecialEntrySelected() const
{
    return !selectedFiles_.empty() && model_.isSpecialEntry(selectedFiles_.back());
}

checked_value<String> FileExplorerView::lastSelected() const
{
    return selectedFiles_.empty() ? checked_value<String>() : checked_value<String>(selectedFiles_.back());
}

// The last selected file goes before the last selected folder. A path without a row leaves the
// list where it is.
void FileExplorerView::scrollToSelection()
{
    const String* path = !selectedFiles_.empty() ? &selectedFiles_.back()
        : !selectedFolders_.empty()              ? &selectedFolders_.back()
                                                 : nullptr;
    if (!path)
        return;
    if (const checked_value<unsigned> row = findRow(*path); row.IsValid())
        scrollRowIntoView(static_cast<int>(row.Value()));
}

// ---- rows, scrolling and hit testing -------------------------------------------------------------------

int FileExplorerView::getVisibleRowCount() const { return (getHeight() + kRowHeight - 1) / kRowHeight; }

// The count of rows is rounded up, so a row cut off at the bottom can be hit too. With firstRow_
// at 3, y = 40 lies in the band from 38 to 56 and gives row 5. Below the last row the result is
// empty.
checked_value<unsigned> FileExplorerView::rowAt(Point point) const
{
    if (point.x < 0 || point.x > getWidth() - 1)
        return {};
    const int count = getVisibleRowCount();
    for (int k = 0; k < count; ++k)
        if (point.y >= k * kRowHeight && point.y <= k * kRowHeight + kRowHeight - 1) {
            const unsigned row = firstRow_ + static_cast<unsigned>(k);
            return row < rows_.size() ? checked_value<unsigned>(row) : checked_value<unsigned>();
        }
    return {};
}

checked_value<unsigned> FileExplorerView::findRow(const String& path) const
{
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].path == path)
            return static_cast<unsigned>(i);
    return {};
}

void FileExplorerView::scrollToPath(const String& path)
{
    if (const checked_value<unsigned> row = findRow(path); row.IsValid())
        scrollRowIntoView(static_cast<int>(row.Value()));
}

// Shifts by the fewest rows that bring the row fully into view. With 10 full rows and row 0 on
// top, row 12 shifts the list by 3 and rows 3 to 12 show; a row above the view becomes the first.
void FileExplorerView::scrollRowIntoView(int row)
{
    if (!scrollBar_ || !scrollBar_->hasRange())
        return;
    // Rounds down, unlike getVisibleRowCount, since a cut off row does not count as in view. In a
    // view lower than one row, last falls below first and nothing is scrolled.
    const int fullyVisible = getHeight() / kRowHeight;
    const int first = static_cast<int>(firstRow_);
    const int last = first + fullyVisible - 1;
    if (last < first)
        return;
    if (row >= first && row <= last)
        return;
    const int shift = row > last ? row - last : row - first;
    int newFirst = first + shift;
    newFirst = std::min(newFirst, static_cast<int>(rows_.size()) - 1);
    newFirst = std::max(newFirst, 0);
    firstRow_ = static_cast<unsigned>(newFirst);
    rebuild();
}

// overflow is the height in pixels that does not fit: 12 rows of 19 in a view of 200 give 28.
// Below zero there is room to spare, so the list returns to its top and the bar is hidden.
void FileExplorerView::updateScrollBar()
{
    const int overflow = static_cast<int>(rows_.size()) * kRowHeight - getHeight();
    if (overflow < 0)
        firstRow_ = 0;
    if (!scrollBar_)
        return;
    scrollBar_->setRange({0, overflow}, scrollBar_->getPosition(), scrollBar_->getPageSize());
    // Rows become pixels here and rows again in scrollBarMoved; a multiple of kRowHeight survives
    // the round trip. firstRow_ is read after the first call, in case that call moved the bar and
    // so changed it.
    scrollBar_->setRange({0, overflow}, static_cast<int>(firstRow_) * kRowHeight, scrollBar_->getPageSize());
    scrollBar_->setVisible(overflow >= 0);
}

void FileExplorerView::scrollBarMoved()
{
    if (!scrollBar_)
        return;
    const int position = std::max(scrollBar_->getPosition(), 0);
    // Rounding up shows the last row whole at the end of the bar. For 12 rows in 200 pixels the
    // end is 28, and 46 / 19 gives first row 2: rows 2 to 11 take 190 pixels. Rounding down would
    // start at 1 and need 209.
    firstRow_ = static_cast<unsigned>((position + kRowHeight - 1) / kRowHeight);
    invalidate();
    onScrolled();
}

void FileExplorerView::resized()
{
    if (!scrollBar_)
        return;
    const int w = getWidth();
    const int h = getHeight();
    const int barWidth = scrollBar_->getWidth();
    // The page size is the view's height. updateScrollBar passes on whatever page size the bar
    // has, so it is set here, before that call.
    scrollBar_->setRange({scrollBar_->getMinimum(), scrollBar_->getMaximum()}, scrollBar_->getPosition(), h);
    if (scrollBarOutside_) {
        // A sibling bar does not move with this view's coordinates, so it is placed from the
        // absolute position: a view at x = 10 and 200 wide puts it at 213.
        const Point at = getAbsolutePosition();
        scrollBar_->setFrameRect(at.x + w + kOutsideScrollBarGapPx, at.y, barWidth, h);
    } else {
        scrollBar_->setRect(w - barWidth, 0, barWidth, h);
    }
    updateScrollBar();
}

// ---- remembered expanded folders -------------------------------------------------------------------

void FileExplorerView::removeExpandedFolder(const String& path)
{
    // addExpandedFolder does not look for duplicates, so every copy of the path has to go.
    expandedFolders_.erase(std::remove(expandedFolders_.begin(), expandedFolders_.end(), path), expandedFolders_.end());
}

void FileExplorerView::collectExpandedFolders()
{
    expandedFolders_.clear();
    model_.collectExpandedList(expandedFolders_);
}

void FileExplorerView::saveExpandedFolders()
{
    // The whole list is stored as one text under configKey_. Without a config file it lasts no
    // longer than the view.
    if (config_)
        config_->SetString(configKey_, String::Join(String("|"), expandedFolders_));
}

void FileExplorerView::rememberExpansion(const String& path, bool expanded)
{
    if (expanded)
        addExpandedFolder(path);
    else
        removeExpandedFolder(path);
}

// `from` comes without a slash at its end, as one is added to test for inner paths. Renaming "a/b"
// to "a/c" turns "a/b/x" into "a/c" followed by "/x".
void FileExplorerView::replacePathIn(std::vector<String>& list, const String& from, const String& to)
{
    // Only the whole leading path counts: renaming "A" must leave "AB" alone.
    const String inside = from + "/";
    for (String& entry : list) {
        if (entry == from)
            entry = to;
        else if (entry.StartsWith(inside))
            entry = to + entry.Mid(from.Length());
    }
}

} // namespace UI
