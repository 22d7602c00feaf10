/*
 * Shows a folder in a modal window and turns clicks and keys into a list of chosen paths. The
 * constructor settles the file types, reads the start folder with list() and fixes the geometry
 * with layout(); run() then opens the window and blocks until done_ is set. Events enter through
 * handle(), which passes them to click() or key(); these change folder_, entries_ and name_, and a
 * redraw lets paint() show the new state. A choice goes through confirm(), which either fills
 * result_ and sets done_ or leaves the panel up. Cancelling clears result_, so run() gives back an
 * empty list.
 */
#include "ui/native/modal/FileBrowserSession.h"

#include "ui/draw/DrawContext.h"
#include "ui/native/Alerts.h"
#include "ui/native/modal/PanelLook.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace UI::Native {

namespace {
using Type = Platform::WindowEvent::Type;
namespace Key = Platform::KeyCharacter;
namespace fs = std::filesystem;

constexpr int kUpWidthPx = 44;
constexpr int kButtonWidthPx = 96;
constexpr int kCheckRowPx = 24;
// Holds a button of 26 with 3 above and below, which is the 3 that controlRect() adds to the row's
// top.
constexpr int kFormatRowPx = 32;
constexpr int kChooserWidthPx = 130;
constexpr int kOptionsWidthPx = 160;
constexpr int kFieldHeightPx = 24;
// Shared by the name row and the format row, so that the name field and the format chooser both
// start at x = 12 + 90 = 102.
constexpr int kLabelWidthPx = 90;
constexpr int kBoxPx = 14;

// Gives a folder path its trailing slash, so the rest of the code can append an entry's name
// directly: "/home/a" becomes "/home/a/". An empty path becomes the root, which also makes the
// call to back() valid.
std::string folderForm(std::string path)
{
    if (path.empty())
        path = "/";
    if (path.back() != '/')
        path += '/';
    return path;
}

// Orders names byte by byte without regard to case. Names that differ only in case count as equal,
// so their order among themselves is not fixed by the sort.
bool lessByName(const std::string& a, const std::string& b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // The cast matters for bytes above 127: where char is signed they would be negative, and
        // tolower is undefined for such values.
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
}

/// Text from the left edge of `rect`, centred vertically: on a start axis the point is a position.
void drawStartText(DrawContext& context, Font& font, const Rect& rect, const String& text, std::uint32_t colour)
{
    context.drawTextAligned(font, rect, Point(rect.left, 0), text, colour, 255, 0, 1);
}

String confirmTitle(FileBrowserSession::Mode mode)
{
    switch (mode) {
    case FileBrowserSession::Mode::Save:
        return String("Save");
    case FileBrowserSession::Mode::Open:
        return String("Open");
    // Folder leaves the switch and takes the general word at the end.
    case FileBrowserSession::Mode::Folder:
        break;
    }
    return String("Choose");
}
} // namespace

std::string resolveSaveName(const std::string& folder, const std::string& name, const std::vector<String>& types)
{
    std::string file = name;
    // Only the first type is ever appended. With "/tmp", "pic" and the types png and jpg the
    // result is "/tmp/pic.png"; with no types the name is kept as typed.
    if (!types.empty() && !hasAllowedType(String(file), types))
        file += "." + types.front().ToStdString();
    return folderForm(folder) + file;
}

bool confirmReplace(const std::string& path)
{
    std::error_code error;
    // The overload with an error code does not throw. When the path cannot be examined it returns
    // false, so no question is asked and the path counts as free.
    if (!fs::exists(path, error))
        return true;
    const std::string name = fs::path(path).filename().string();
    return askYesNo(nullptr, String("Replace"),
        String("\"%1\" already exists. Do you want to replace it?").Arg(String(name)), true, 0, 2);
}

// The name field is filled from setup_, not from the parameter, which has been moved from by then.
// This depends on setup_ being declared before name_ in the class.
FileBrowserSession::FileBrowserSession(Platform::WindowSystem& system, Setup setup)
    : system_(system)
    , setup_(std::move(setup))
    , name_(setup_.fileName)
{
    types_ = setup_.types;
    const OutputOptionsWidget& output = setup_.output;
    // Format choices take the place of the caller's type list: just the selected format's
    // extension is allowed. An index out of range leaves types_ empty.
    if (!output.choices.empty()) {
        types_.clear();
        if (output.selectedIndex < output.choices.size())
            types_.push_back(extensionOfPattern(output.choices[output.selectedIndex].pattern));
        // Reported at once, so the caller has a valid value even if the user never touches the
        // chooser.
        if (output.selectedIndexOut)
            *output.selectedIndexOut = output.selectedIndex;
    }
    std::error_code error;
    std::string start = setup_.folder.empty() ? std::string() : setup_.folder;
    // A start folder that is missing or is not a directory falls back to the process's current
    // directory.
    if (start.empty() || !fs::is_directory(start, error))
        start = fs::current_path(error).string();
    list(start);
    layout();
}

FileBrowserSession::~FileBrowserSession() = default;

// Makes `folder` the current one and rebuilds entries_ from disk. Scroll position, selection and
// the anchor for Shift-clicks are dropped, since row numbers of the old listing mean nothing in
// the new one. The argument may be folder_ itself, because folderForm() works on a copy. If the
// folder can't be read, folder_ still changes and the list is empty.
void FileBrowserSession::list(const std::string& folder)
{
    folder_ = folderForm(folder);
    entries_.clear();
    firstRow_ = 0;
    lastClicked_ = -1;
    std::error_code error;
    std::vector<Entry> folders;
    std::vector<Entry> files;
    // Both the constructor and increment() report through `error` instead of throwing. A failure
    // midway ends the walk and keeps the entries found so far.
    for (fs::directory_iterator it(folder_, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // Names starting with a dot are left out, folders as well as files.
        if (name.empty() || name[0] == '.')
            continue;
        // Kept apart from `error`, so one entry that can't be examined does not end the loop. Such
        // an entry is then tested as a file.
        std::error_code statError;
        if (it->is_directory(statError))
            folders.push_back({name, true, false});
        else if (setup_.mode != Mode::Folder && hasAllowedType(String(name), types_))
            files.push_back({name, false, false});
    }
    // The two groups are sorted separately and joined, which puts folders ahead of files whatever
    // their names.
    const auto byName = [](const Entry& a, const Entry& b) { return lessByName(a.name, b.name); };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    entries_ = std::move(folders);
    entries_.insert(entries_.end(), files.begin(), files.end());
    // The suggested file is marked on each listing, not just the first, so it is selected again
    // after a change of format or folder if a file of that name is there.
    if (setup_.mode == Mode::Open)
        for (Entry& entry : entries_)
            entry.selected = !entry.isFolder && entry.name == setup_.fileName;
}

// Computes the positions from top to bottom, leaving room only for the parts the setup asks for.
// Opening with no title, message, check boxes or formats gives listTop_ = 12 + 26 + 6 = 44,
// nameTop_ and accessoryTop_ = 44 + 260 + 8 = 312, buttonsTop_ = 318 and a height of 318 + 26 + 12
// = 356. It runs once, from the constructor, so the setup's optional parts must not come or go
// later.
void FileBrowserSession::layout()
{
    const int line = PanelLook::get().lineHeight() + 4;
    int y = kMarginPx;
    if (!setup_.title.IsEmpty())
        y += line;
    if (!setup_.message.IsEmpty())
        y += line;
    // The space above the list is for the "Up" button and the path. controlRect() subtracts the
    // same button height and 6 to find it, so the two must change together.
    listTop_ = y + kButtonHeightPx + 6;
    y = listTop_ + kListHeightPx + 8;
    nameTop_ = y;
    if (setup_.mode == Mode::Save)
        y += kFieldHeightPx + 8;
    accessoryTop_ = y;
    y += static_cast<int>(setup_.checkboxes.size()) * kCheckRowPx;
    if (!setup_.output.choices.empty())
        y += kFormatRowPx;
    buttonsTop_ = y + 6;
    size_ = Size(kWidthPx, buttonsTop_ + kButtonHeightPx + kMarginPx);
}

// The place of an entry at the current scroll position; entries scrolled out of view get a
// rectangle outside the list. click() holds the inverse of this formula, so a change here is
// needed there too.
Rect FileBrowserSession::rowRect(int index) const
{
    const int top = listTop_ + 1 + (index - firstRow_) * kRowPx;
    return Rect(kMarginPx + 1, kWidthPx - kMarginPx - 2, top, top + kRowPx - 1);
}

// Covers the box and its label, so a click on the text toggles it as well.
Rect FileBrowserSession::checkboxRect(int index) const
{
    const int top = accessoryTop_ + index * kCheckRowPx;
    return Rect(kMarginPx, kMarginPx + 300 - 1, top, top + kCheckRowPx - 1);
}

// One source for drawing and hit testing, which keeps a button's picture and its active area
// together. A control the setup does not call for gets an empty Rect(). click() relies on that
// containing no point: its Format branch divides by the number of choices, and its OutputOptions
// branch calls the callback without a test.
Rect FileBrowserSession::controlRect(Control control) const
{
    const int right = kWidthPx - kMarginPx;
    const int formatTop = accessoryTop_ + static_cast<int>(setup_.checkboxes.size()) * kCheckRowPx + 3;
    switch (control) {
    case Control::Up:
        return Rect(Point(kMarginPx, listTop_ - kButtonHeightPx - 6), Size(kUpWidthPx, kButtonHeightPx));
    case Control::Confirm:
        return Rect(Point(right - kButtonWidthPx, buttonsTop_), Size(kButtonWidthPx, kButtonHeightPx));
    case Control::Cancel:
        // With the right edge at 560 - 12 = 548, Confirm starts at 452 and Cancel at 346, leaving
        // a gap of 10 between them.
        return Rect(Point(right - 2 * kButtonWidthPx - 10, buttonsTop_), Size(kButtonWidthPx, kButtonHeightPx));
    case Control::NewFolder:
        return setup_.mode == Mode::Open
            ? Rect()
            : Rect(Point(kMarginPx, buttonsTop_), Size(kButtonWidthPx + 10, kButtonHeightPx));
    case Control::Format:
        return setup_.output.choices.empty()
            ? Rect()
            : Rect(Point(kMarginPx + kLabelWidthPx, formatTop), Size(kChooserWidthPx, kButtonHeightPx));
    case Control::OutputOptions:
        return setup_.output.choices.empty() || !setup_.output.optionsCallback
            ? Rect()
            : Rect(Point(kMarginPx + kLabelWidthPx + kChooserWidthPx + 20, formatTop),
                Size(kOptionsWidthPx, kButtonHeightPx));
    }
    return Rect();
}

// Since done_ is never set back to false, a session serves for one run.
std::vector<std::string> FileBrowserSession::run()
{
    const std::vector<Platform::ScreenInfo> screens = system_.getScreens();
    const Platform::WindowRect area
        = screens.empty() ? Platform::WindowRect{0, 0, 1024, 768} : screens.front().workArea;
    // Centred across, but with a quarter of the free height above it. A panel of 560 by 356 on the
    // fallback area of 1024 by 768 lands at x = 232, y = 103.
    const Point at(area.x + (area.width - size_.width) / 2, area.y + (area.height - size_.height) / 4);
    window_ = std::make_unique<ModalPanelWindow>(
        system_, [this](DrawContext& context, Size size) { paint(context, size); },
        [this](const Platform::WindowEvent& event) { handle(event); });
    // A window that fails to open looks the same to the caller as a cancelled panel.
    if (!window_->open(Rect(at, size_), true))
        return {};
    ModalPanelScope panel;
    runModalLoop(system_, [this] { return done_; }, {});
    window_->close();
    return result_;
}

void FileBrowserSession::paint(DrawContext& context, Size size)
{
    PanelLook& look = PanelLook::get();
    Font& font = look.font();
    const Rect all(Point(0, 0), size);
    context.drawRect(all, 1, PanelLook::kBackground, 255);
    context.drawRect(all, 0, PanelLook::kRim, 255);
    const int line = look.lineHeight() + 4;
    int y = kMarginPx;
    if (!setup_.title.IsEmpty()) {
        context.drawText(font, Point(kMarginPx, y), setup_.title, PanelLook::kText, 255);
        y += line;
    }
    if (!setup_.message.IsEmpty()) {
        context.drawText(font, Point(kMarginPx, y), setup_.message, PanelLook::kDisabledText, 255);
        y += line;
    }
    const Rect up = controlRect(Control::Up);
    look.drawButton(context, up, String("Up"), false);
    const Rect pathRect(up.right + 10, kWidthPx - kMarginPx, up.top, up.bottom);
    checked_value<String> ellipsis;
    drawStartText(
        context, font, pathRect, font.elideText(String(folder_), pathRect.width(), 1, ellipsis), PanelLook::kText);

    const Rect listRect(kMarginPx, kWidthPx - kMarginPx - 1, listTop_, listTop_ + kListHeightPx - 1);
    context.drawRect(listRect, 1, PanelLook::kFieldBackground, 255);
    context.drawRect(listRect, 0, PanelLook::kRim, 255);
    // The list's height need not end on a row boundary, so the clip keeps the last row and long
    // names inside the border. It has to be widened to the whole panel again before the parts
    // below are drawn.
    context.setClip(Rect(listRect.left + 1, listRect.right - 1, listRect.top + 1, listRect.bottom - 1));
    for (int i = firstRow_; i < static_cast<int>(entries_.size()); ++i) {
        const Rect row = rowRect(i);
        if (row.top > listRect.bottom)
            break;
        const Entry& entry = entries_[static_cast<std::size_t>(i)];
        if (entry.selected)
            context.drawRect(row, 1, PanelLook::kHighlight, 255);
        const std::uint32_t ink = entry.selected ? PanelLook::kHighlightText : PanelLook::kText;
        const Rect icon(Point(row.left + 6, row.top + 5), Size(12, 10));
        if (entry.isFolder)
            context.drawRect(icon, 1, entry.selected ? PanelLook::kHighlightText : 0xFF7AA0D8, 255);
        else
            context.drawRect(icon, 0, ink, 255);
        // The slash after a folder is for display; the stored name has none.
        drawStartText(context, font, Rect(row.left + 26, row.right, row.top, row.bottom),
            String(entry.name + (entry.isFolder ? "/" : "")), ink);
    }
    context.setClip(all);

    if (setup_.mode == Mode::Save) {
        const String label = setup_.nameLabel.IsEmpty() ? String("Save As:") : setup_.nameLabel;
        const Rect labelRect(kMarginPx, kMarginPx + kLabelWidthPx - 1, nameTop_, nameTop_ + kFieldHeightPx - 1);
        drawStartText(context, font, labelRect, label, PanelLook::kText);
        const Rect field(labelRect.right + 1, kWidthPx - kMarginPx - 1, nameTop_, nameTop_ + kFieldHeightPx - 1);
        context.drawRect(field, 1, PanelLook::kFieldBackground, 255);
        context.drawRect(field, 0, PanelLook::kHighlight, 255);
        const int textX = field.left + 4;
        const int textY = field.top + (field.height() - font.getHeight()) / 2;
        // Turns a position in the name into an x coordinate by measuring the text before it.
        // Selection and caret both use it, so they agree with the text drawn from textX.
        const auto xOf
            = [&](std::size_t p) { return textX + font.getTextWidth(String(name_.text().substr(0, p)), 1.0f); };
        // Drawn before the text, which would otherwise be covered. The caret appears only when
        // nothing is selected.
        if (name_.hasSelection())
            context.drawRect(
                Rect(xOf(name_.selectionStart()), xOf(name_.selectionEnd()) - 1, textY, textY + font.getHeight() - 1),
                1, PanelLook::kSelection, 255);
        context.drawText(font, Point(textX, textY), String(name_.text()), PanelLook::kText, 255);
        if (!name_.hasSelection())
            context.drawLine(Point(xOf(name_.caret()), textY), Point(xOf(name_.caret()), textY + font.getHeight() - 1),
                PanelLook::kText, false, 255);
    }

    for (std::size_t i = 0; i < setup_.checkboxes.size(); ++i) {
        const FileDialog::CheckboxWidget& box = setup_.checkboxes[i];
        const Rect row = checkboxRect(static_cast<int>(i));
        const Rect mark(Point(row.left, row.top + (row.height() - kBoxPx) / 2), Size(kBoxPx, kBoxPx));
        const std::uint32_t ink = box.enabled ? PanelLook::kText : PanelLook::kDisabledText;
        context.drawRect(mark, 1, PanelLook::kFieldBackground, 255);
        context.drawRect(mark, 0, ink, 255);
        if (box.checked)
            context.drawRect(Rect(mark.left + 3, mark.right - 3, mark.top + 3, mark.bottom - 3), 1, ink, 255);
        drawStartText(context, font, Rect(mark.right + 8, row.right, row.top, row.bottom), box.label, ink);
    }
    if (!setup_.output.choices.empty()) {
        const Rect chooser = controlRect(Control::Format);
        drawStartText(context, font, Rect(kMarginPx, chooser.left - 1, chooser.top, chooser.bottom),
            String("File Format:"), PanelLook::kText);
        const unsigned index = setup_.output.selectedIndex;
        look.drawButton(context, chooser,
            index < setup_.output.choices.size() ? setup_.output.choices[index].name : String("-"), false);
        look.drawButton(context, controlRect(Control::OutputOptions), String("Set Output Options\xE2\x80\xA6"), false);
    }

    look.drawButton(context, controlRect(Control::NewFolder), String("New Folder"), false);
    look.drawButton(context, controlRect(Control::Cancel), String("Cancel"), false);
    look.drawButton(context, controlRect(Control::Confirm), confirmTitle(setup_.mode), true);
}

// Reports one path, that of the first selected entry in list order, even when several are
// selected. It may be a folder, given without a trailing slash. With nothing selected no call is
// made.
void FileBrowserSession::announceSelection()
{
    if (!setup_.selectionCallback)
        return;
    for (const Entry& entry : entries_)
        if (entry.selected) {
            setup_.selectionCallback(setup_.selectionInstance, String(folder_ + entry.name));
            return;
        }
}

// Applies a click or an arrow key to the selection. Range and add work only on files and only when
// several may be chosen; a folder, or any row in a single-choice panel, replaces the selection.
// Range wins when both are asked for.
void FileBrowserSession::selectRow(int row, bool add, bool range)
{
    // Also covers the arrow keys in an empty list, where key() passes 0 or -1.
    if (row < 0 || row >= static_cast<int>(entries_.size()))
        return;
    const bool several = setup_.multiple && !entries_[static_cast<std::size_t>(row)].isFolder;
    // Marks the files from the last row clicked to this one and unmarks folders between them; rows
    // outside the span keep their state. As lastClicked_ then moves, clicking 3, Shift-clicking 6
    // and Shift-clicking 4 leaves 3 to 6 selected.
    if (several && range && lastClicked_ >= 0) {
        const int from = std::min(lastClicked_, row);
        const int to = std::max(lastClicked_, row);
        for (int i = from; i <= to; ++i)
            entries_[static_cast<std::size_t>(i)].selected = !entries_[static_cast<std::size_t>(i)].isFolder;
    } else if (several && add) {
        entries_[static_cast<std::size_t>(row)].selected = !entries_[static_cast<std::size_t>(row)].selected;
    } else {
        for (Entry& entry : entries_)
            entry.selected = false;
        entries_[static_cast<std::size_t>(row)].selected = true;
    }
    lastClicked_ = row;
    const Entry& entry = entries_[static_cast<std::size_t>(row)];
    // When saving, picking an existing file offers its name for the new one.
    if (setup_.mode == Mode::Save && !entry.isFolder)
        name_ = TextEditBuffer(entry.name);
    // Scrolls just far enough to show the row. 260 / 20 gives 13 visible rows, so going to row 15
    // from the top sets firstRow_ to 15 - 13 + 1 = 3.
    const int visible = kListHeightPx / kRowPx;
    if (row < firstRow_)
        firstRow_ = row;
    else if (row >= firstRow_ + visible)
        firstRow_ = row - visible + 1;
    announceSelection();
}

// Opens a folder or confirms the panel. `row` must be a valid index. The new path is built before
// list() runs, which matters because `entry` refers into the vector that list() clears.
void FileBrowserSession::enter(int row)
{
    const Entry& entry = entries_[static_cast<std::size_t>(row)];
    if (entry.isFolder)
        list(folder_ + entry.name);
    else
        confirm();
}

// Ends the panel if the current state gives a result. Each early return leaves done_ false, so the
// panel stays up.
void FileBrowserSession::confirm()
{
    switch (setup_.mode) {
    case Mode::Save: {
        if (name_.text().empty())
            return;
        const std::string path = resolveSaveName(folder_, name_.text(), types_);
        std::error_code error;
        // A name that leads to an existing folder opens it and empties the field. The test is on
        // the resolved path, so an extension may already have been added to what was typed.
        if (fs::is_directory(path, error)) {
            list(path);
            name_ = TextEditBuffer();
            return;
        }
        // The question is a panel of its own; the grab comes back to this one afterwards.
        const bool replace = !setup_.askBeforeReplacing || confirmReplace(path);
        window_->regrab();
        if (!replace)
            return;
        result_ = {path};
        break;
    }
    case Mode::Open: {
        std::vector<std::string> chosen;
        for (const Entry& entry : entries_)
            if (entry.selected && !entry.isFolder)
                chosen.push_back(folder_ + entry.name);
        // With no file selected, the first selected folder is opened instead. enter() can't lead
        // back here, as the entry is known to be a folder. With nothing selected at all, nothing
        // happens.
        if (chosen.empty()) {
            for (int i = 0; i < static_cast<int>(entries_.size()); ++i)
                if (entries_[static_cast<std::size_t>(i)].selected) {
                    enter(i);
                    return;
                }
            return;
        }
        result_ = std::move(chosen);
        break;
    }
    case Mode::Folder: {
        // The folder being shown is the answer unless an entry is selected. In "/home/a/" with "b"
        // selected the result is "/home/a/b/"; both forms end in a slash.
        std::string chosen = folder_;
        for (const Entry& entry : entries_)
            if (entry.selected)
                chosen = folder_ + entry.name + "/";
        result_ = {chosen};
        break;
    }
    }
    done_ = true;
}

// Switches the allowed type and tells the caller through both the index pointer and the callback.
// types_ has to be set before the name is rewritten and the folder listed again, since both use
// it.
void FileBrowserSession::pickFormat(unsigned index)
{
    OutputOptionsWidget& output = setup_.output;
    if (index >= output.choices.size())
        return;
    output.selectedIndex = index;
    types_ = {extensionOfPattern(output.choices[index].pattern)};
    if (output.selectedIndexOut)
        *output.selectedIndexOut = index;
    if (output.typeChangedCallback)
        output.typeChangedCallback(output.instance, index);
    // The typed name follows the format.
    std::string name = name_.text();
    const std::size_t dot = name.rfind('.');
    // Swaps what follows the last dot: "pic.png" becomes "pic.jpg" for jpg. A name without a dot,
    // or with its only dot in front, is left alone.
    if (!name.empty() && dot != std::string::npos && dot > 0)
        name_ = TextEditBuffer(name.substr(0, dot + 1) + types_.front().ToStdString());
    list(folder_);
}

void FileBrowserSession::makeNewFolder()
{
    std::error_code error;
    std::string name = "untitled folder";
    // Tries "untitled folder", then "untitled folder 2", "untitled folder 3" and so on until one
    // is free.
    for (int n = 2; fs::exists(folder_ + name, error); ++n)
        name = "untitled folder " + std::to_string(n);
    if (!fs::create_directory(folder_ + name, error))
        return;
    // The new folder has no row until the directory is read again; after that it can be selected
    // and scrolled into view.
    list(folder_);
    for (int i = 0; i < static_cast<int>(entries_.size()); ++i)
        if (entries_[static_cast<std::size_t>(i)].name == name)
            selectRow(i, false, false);
}

void FileBrowserSession::click(Point at, const Platform::WindowEvent& event)
{
    const auto hit = [&](Control c) { return controlRect(c).contains(at); };
    if (hit(Control::Confirm)) {
        confirm();
        return;
    }
    if (hit(Control::Cancel)) {
        result_.clear();
        done_ = true;
        return;
    }
    if (hit(Control::Up)) {
        // The path ends in a slash, so the first parent_path() merely removes that and the second
        // goes up: "/home/a/" to "/home/a" to "/home". At the root both steps stay at "/".
        list(fs::path(folder_).parent_path().parent_path().string());
        return;
    }
    if (hit(Control::NewFolder)) {
        makeNewFolder();
        return;
    }
    if (hit(Control::Format)) {
        // The chooser has no menu: each click moves to the next format and wraps round, so with
        // three choices index 2 is followed by 0.
        pickFormat((setup_.output.selectedIndex + 1) % static_cast<unsigned>(setup_.output.choices.size()));
        return;
    }
    if (hit(Control::OutputOptions)) {
        setup_.output.optionsCallback(setup_.output.instance, setup_.parent);
        return;
    }
    for (std::size_t i = 0; i < setup_.checkboxes.size(); ++i) {
        FileDialog::CheckboxWidget& box = setup_.checkboxes[i];
        // The toggle is made on the session's own copy of the box; the callback is what tells the
        // caller. Disabled boxes ignore the click.
        if (box.enabled && checkboxRect(static_cast<int>(i)).contains(at)) {
            box.checked = !box.checked;
            if (box.callback)
                box.callback(box.userData, box.checked);
            return;
        }
    }
    const Rect listRect(kMarginPx, kWidthPx - kMarginPx - 1, listTop_, listTop_ + kListHeightPx - 1);
    if (!listRect.contains(at))
        return;
    // The inverse of rowRect(). With listTop_ at 44 and no scrolling, y = 85 gives (85 - 45) / 20
    // = row 2. On the top border the -1 / 20 truncates to 0 and so hits the first visible row.
    const int row = firstRow_ + (at.y - listTop_ - 1) / kRowPx;
    if (row < 0 || row >= static_cast<int>(entries_.size()))
        return;
    // Counts of 2, 4 and so on act as double clicks. Clicking on quickly after opening a folder
    // thus selects with the third click and opens with the fourth.
    if (event.clickCount >= 2 && event.clickCount % 2 == 0) {
        enter(row);
        return;
    }
    selectRow(
        row, (event.modifiers & Platform::ModifierCommand) != 0, (event.modifiers & Platform::ModifierShift) != 0);
}

void FileBrowserSession::key(const Platform::WindowEvent& event)
{
    const bool shift = (event.modifiers & Platform::ModifierShift) != 0;
    const bool command = (event.modifiers & Platform::ModifierCommand) != 0;
    int selected = -1;
    // Runs backwards so that `selected` ends as the first selected row, or -1 if there is none.
    // The arrow keys start from it: from -1 both Up and Down go to row 0.
    for (int i = static_cast<int>(entries_.size()) - 1; i >= 0; --i)
        if (entries_[static_cast<std::size_t>(i)].selected)
            selected = i;
    switch (event.character) {
    case Key::Escape:
        result_.clear();
        done_ = true;
        return;
    case Key::Return:
    case Key::Enter:
        confirm();
        return;
    case Key::Up:
        selectRow(std::max(0, selected - 1), false, false);
        return;
    case Key::Down:
        selectRow(std::min(static_cast<int>(entries_.size()) - 1, selected + 1), false, false);
        return;
    default:
        break;
    }
    // Outside Save there is no name to edit, so the remaining keys act on the list and the editing
    // code below is never reached.
    if (setup_.mode != Mode::Save) {
        if (event.character == Key::Backspace)
            list(fs::path(folder_).parent_path().parent_path().string());
        else if (command && event.character == 'a' && setup_.multiple)
            for (Entry& entry : entries_)
                entry.selected = !entry.isFolder;
        return;
    }
    // Saving: the other keys edit the name.
    if (command) {
        if (event.character == 'a')
            name_.selectAll();
        else if (event.character == 'v')
            if (auto bytes = system_.getClipboard("UTF8_STRING"))
                name_.insert(std::string(bytes->begin(), bytes->end()));
        // Other Command combinations are swallowed, so their letters do not end up in the name.
        return;
    }
    switch (event.character) {
    case Key::Left:
        name_.moveLeft(shift);
        break;
    case Key::Right:
        name_.moveRight(shift);
        break;
    case Key::Home:
        name_.moveHome(shift);
        break;
    case Key::End:
        name_.moveEnd(shift);
        break;
    case Key::Backspace:
        name_.deleteBackward();
        break;
    case Key::Delete:
        name_.deleteForward();
        break;
    default:
        // A name stays in its folder.
        if (event.text.find('/') == std::string::npos)
            name_.insert(event.text);
        break;
    }
}

void FileBrowserSession::handle(const Platform::WindowEvent& event)
{
    // Once the panel is decided, events still to come must not change result_.
    if (done_)
        return;
    switch (event.type) {
    case Type::ButtonDown:
        if (event.button == Platform::WindowEvent::LeftButton)
            click(Point(event.x, event.y), event);
        break;
    case Type::Wheel: {
        const int visible = kListHeightPx / kRowPx;
        // Never negative, as std::clamp needs its upper bound to be no less than the lower. With
        // 30 entries and 13 visible, the last possible first row is 17.
        const int most = std::max(0, static_cast<int>(entries_.size()) - visible);
        // A positive delta scrolls towards the top, one row for each 40: 120 moves three rows.
        // Smaller deltas than 40 round to nothing.
        firstRow_ = std::clamp(firstRow_ - event.wheelDelta / 40, 0, most);
        break;
    }
    case Type::KeyDown:
        key(event);
        break;
    // Losing the window, or being asked to close it, counts as cancelling.
    case Type::CloseRequest:
    case Type::ParentDestroyed:
        result_.clear();
        done_ = true;
        return;
    default:
        return;
    }
    if (!done_ && window_)
        window_->redraw();
}

} // namespace UI::Native
