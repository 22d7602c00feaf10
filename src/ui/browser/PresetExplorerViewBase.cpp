/*
 * Shows a folder of preset files as a tree and makes new presets in it. The constructors create
 * the folder on disk but do not scan it; the tree fills on the first rescanIfNeeded(), and
 * setPresetFolder() drops the up-to-date flag to force another scan. Sorting by time and making a
 * preset both go through the factory, so without one times count as 0 and newPreset() gives an
 * invalid result. Expansion changes are applied to the model and also noted in the base class's
 * list, which the destructor saves. The owner learns of scans, activations and preset changes
 * through signals.
 */
#include "ui/browser/PresetExplorerViewBase.h"

#include "base/Folder.h"
#include "base/Path.h"
#include "base/Time.h"
#include "preset/PresetFileBase.h"
#include "preset/PresetFileFactoryBase.h"
#include "ui/browser/ScopedCursor.h"
#include "ui/core/Frame.h"
#include "ui/widgets/display/Menu.h"

#include <algorithm>

namespace UI {

namespace {

// Brings a folder to one spelling, normalized and without a trailing slash, so that callers may
// pass it either way; onChangeFolderClicked(), for one, passes it with the slash added.
String presetFolderForm(const String& folder)
{
    return FileExplorer::stripTrailingSlash(Util::Path::Normalize(folder));
}

} // namespace

// icon6 is handed to the base before icon5, so the base gets the selected folder icon first,
// whereas the other constructor passes its array in index order. clickPairing_ stays without a
// value here, which makes the mouse handlers skip pairing.
PresetExplorerViewBase::PresetExplorerViewBase(Frame* frame, Window* parent, const String& name,
    Util::ConfigFile* config, const String& presetFolder, Preset::PresetFileFactoryBase* factory,
    std::shared_ptr<DIBits> icon1, std::shared_ptr<DIBits> icon2, std::shared_ptr<DIBits> icon3,
    std::shared_ptr<DIBits> icon4, std::shared_ptr<DIBits> icon5, std::shared_ptr<DIBits> icon6)
    : FileExplorerView(frame, parent, name, config, kExpandedFoldersKey, String(), std::move(icon1), std::move(icon2),
        std::move(icon3), std::move(icon4), std::move(icon6), std::move(icon5), false)
    , factory_(factory)
    , presetFolder_(presetFolderForm(presetFolder))
{
    addSpecialEntry(kWorkingSettingsName, nullptr, nullptr);
    addSpecialEntry(kDefaultName, nullptr, nullptr);
    ensurePresetFolder();
}

PresetExplorerViewBase::PresetExplorerViewBase(Frame* frame, Window* parent, const String& name,
    Util::ConfigFile* config, const String& presetFolder, Preset::PresetFileFactoryBase* factory,
    const PresetExplorerViewSettings& settings)
    : FileExplorerView(frame, parent, name, config, kExpandedFoldersKey, String(), settings.explorerIcons[0],
        settings.explorerIcons[1], settings.explorerIcons[2], settings.explorerIcons[3], settings.explorerIcons[4],
        settings.explorerIcons[5], settings.scrollBarOutside)
    , clickPairing_(settings.clickPairing)
    , factory_(factory)
    , presetFolder_(presetFolderForm(presetFolder))
{
    if (settings.showSpecialEntries) {
        addSpecialEntry(kWorkingSettingsName, settings.workingSettingsIcons[1], settings.workingSettingsIcons[0]);
        addSpecialEntry(kDefaultName, settings.defaultIcons[1], settings.defaultIcons[0]);
    }
    ensurePresetFolder();
}

// The expanded folders are saved while the base part of the object is still alive, so the next
// view with the same config can restore them.
PresetExplorerViewBase::~PresetExplorerViewBase() { saveExpandedFolders(); }

void PresetExplorerViewBase::ensurePresetFolder()
{
    editable = true;
    // An empty folder is legal and creates nothing. The result of Create() is dropped on purpose:
    // a failure here surfaces later, as an empty tree or a failed save.
    if (!presetFolder_.IsEmpty())
        static_cast<void>(Util::Folder::Create(presetFolder_, true));
}

// Does nothing while the list is current, so it is cheap to call before each showing.
// listRescanned_ goes out last, when upToDate_ is already true, so a listener that calls back in
// here does not start a second scan.
void PresetExplorerViewBase::rescanIfNeeded()
{
    if (upToDate_)
        return;
    ScopedCursor cursor = ScopedCursor::wait();
    rescan(presetFolder_);
    getModel().setExpandedPaths(getSelectedFiles());
    collectExpandedFolders();
    applyExpandedFolders();
    collectExpandedFolders();
    refresh();
    upToDate_ = true;
    listRescanned_.emit();
}

void PresetExplorerViewBase::setPresetFolder(const String& folder)
{
    // The flag must drop before the call, or rescanIfNeeded() would return at once and the tree
    // would keep the old folder. The selection is cleared after the scan, so listeners of
    // listRescanned() still see the old one.
    upToDate_ = false;
    presetFolder_ = presetFolderForm(folder);
    rescanIfNeeded();
    clearSelectedFiles();
    clearSelectedFolders();
}

void PresetExplorerViewBase::setSortMode(int mode)
{
    ScopedCursor cursor = ScopedCursor::wait();
    // Stored before the model sorts, because sortEntries() reads the mode from this field.
    sortMode_ = mode;
    getModel().sortAll();
    refresh();
}

// Sorts newest first for the two time modes and by lowercased name otherwise; an unknown mode
// leaves the order alone. Times are read once per file into a record, since reading inside the
// comparison would open files over and over. Example: b at 50, d at 90 and C at 90 come out as C,
// d, b.
void PresetExplorerViewBase::sortEntries(std::vector<FileExplorerEntry>& entries)
{
    if (sortMode_ != SortByName && sortMode_ != SortByLastModified && sortMode_ != SortByLastUsed)
        return;
    struct Record {
        FileExplorerEntry entry;
        String name;
        std::uint64_t time = 0;
    };
    std::vector<Record> records;
    records.reserve(entries.size());
    {
        ScopedCursor cursor(ScopedCursor::waitCursor(), Cursor(), sortMode_ != SortByName);
        for (const FileExplorerEntry& entry : entries) {
            Record record{entry, entry.second.ToLower(), 0};
            // A file that cannot be read keeps time 0 and so sinks below those with a recorded
            // time. In name mode each record has time 0, and the comparison falls through to the
            // name.
            if (sortMode_ != SortByName)
                if (const auto preset = readPresetFile(entry.first))
                    record.time = sortMode_ == SortByLastModified ? preset->getLastModified() : preset->getLastUsed();
            records.push_back(std::move(record));
        }
    }
    std::sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
        if (a.time != b.time)
            return a.time > b.time;
        return a.name < b.name;
    });
    for (std::size_t i = 0; i < records.size(); ++i)
        entries[i] = records[i].entry;
}

// Builds a fresh object on each call and keeps no cache, so a caller may change the result without
// touching the hub's copy.
std::shared_ptr<Preset::PresetFileBase> PresetExplorerViewBase::readPresetFile(const String& path) const
{
    if (!factory_)
        return nullptr;
    std::shared_ptr<Preset::PresetFileBase> file = factory_->newPresetFile();
    if (!file)
        return nullptr;
    if (!file->read(Util::Path::MakeAbsolute(path)))
        return nullptr;
    return file;
}

void PresetExplorerViewBase::setCurrentPreset(std::shared_ptr<Preset::PresetFileBase> preset)
{
    currentPreset_ = std::move(preset);
    currentPresetChanged_.emit();
}

// Saves first and renames afterwards, so the file exists even if the user leaves the proposed
// name. The result is the path at the time of saving; for the name after the rename, ask
// lastSelected(), as onAddClicked() does.
checked_value<String> PresetExplorerViewBase::newPreset(
    const std::shared_ptr<Preset::PresetFileBase>& working, const std::map<String, bool>& categories)
{
    if (!working || !factory_)
        return {};
    const String folder = getTargetFolder();
    const String path = getModel().makeUniqueName(folder, String("New Preset"));
    if (path.IsEmpty())
        return {};
    std::shared_ptr<Preset::PresetFileBase> file = factory_->newPresetFile();
    if (!file)
        return {};
    file->getValues().categories = categories;
    file->touchLastModified();
    Preset::PresetValues values = working->combineValues(Preset::PresetValues(working->getValues()), 1);
    adjustNewPresetValues(values);
    // The combined values replace those of the working settings before the save, because the file
    // is written from them. They stay replaced when the save fails.
    working->getValues() = values;
    // Nothing was written: selecting and renaming a file that is not there would only mislead.
    if (!file->save(path, working->getValues(), true)) {
        tellWhy("Preset Not Saved",
            String("The new preset could not be saved in %1: check that the disk has room and that the folder may "
                   "be written.")
                .Arg(Util::Path::Normalize(folder)));
        return {};
    }

    const String shown = Util::Path::NormalizeFile(path);
    clearSelectedFiles();
    clearSelectedFolders();
    selectFile(shown);
    const String normalizedFolder = Util::Path::Normalize(Util::Path::Directory(path));
    // Drops the last character without a test, relying on a normalized directory ending in a
    // slash: "Presets/Bass/" becomes "Presets/Bass".
    const String parent = normalizedFolder.Left(normalizedFolder.Length() - 1);
    getModel().setExpanded(parent, true);
    addExpandedFolder(parent);
    getModel().rescanFolder(parent);
    refresh();
    scrollToSelection();

    const String renamed = renameRowAtPath(shown, true);
    selectFile(renamed);
    fileSelected().emit(renamed, false);

    // Scanned a second time because the new name can put the row elsewhere in the order; scrolling
    // has to wait for that.
    getModel().rescanFolder(parent);
    refresh();
    scrollToSelection();
    return path;
}

void PresetExplorerViewBase::setAllFoldersExpanded(unsigned expand)
{
    if (expand > 1)
        return;
    const bool expanded = expand == 1;
    String folder = presetFolder_;
    while (folder.EndsWith(String("/")))
        folder = folder.Left(folder.Length() - 1);
    std::vector<String> paths;
    getModel().setExpandedRecursive(folder, expanded, paths);
    refresh();
    // The model has already changed by now. Each touched folder is still reported and added to or
    // taken from the saved list, or the next start would restore the old expansion.
    for (const String& path : paths) {
        onFolderExpansionChanged(path, expanded);
        if (expanded)
            addExpandedFolder(path);
        else
            removeExpandedFolder(path);
    }
}

void PresetExplorerViewBase::fillContextMenu(Menu& menu, Point)
{
    menu.addTextItem(String("Expand All Folders")).connect(this, [this] { setAllFoldersExpanded(1); });
    menu.addTextItem(String("Collapse All Folders")).connect(this, [this] { setAllFoldersExpanded(0); });
}

// Turns two slow clicks on one file row into a double-click. The first click is remembered and
// passed on as usual; the second ends the pair whether it matches or not, so a late or misplaced
// one does not begin a new pair. The match calls the base handler directly, so presetActivated_ is
// not emitted for it.
bool PresetExplorerViewBase::mouseDown(Point position, std::uint32_t flags)
{
    if (clickPairing_.IsValid() && clickPairing_.Value()) {
        const checked_value<unsigned> row = rowAt(position);
        const FileExplorerRow* record = rowAtIndex(row);
        if (record && !record->folder) {
            const auto now = static_cast<std::uint32_t>(Util::Time::GetMilliseconds());
            if (firstClickPending_) {
                firstClickPending_ = false;
                // The unsigned difference survives a wrap of the 32-bit clock: a first click at
                // 4294966796 and a second at 500 are 1000 ms apart, which still pairs.
                if (firstClickRow_.IsValid() && firstClickRow_.Value() == row.Value()
                    && static_cast<std::uint32_t>(now - firstClickTime_) <= kClickPairingMs)
                    return FileExplorerView::mouseDoubleClick(position, flags);
            } else {
                firstClickRow_ = row;
                firstClickTime_ = now;
                firstClickPending_ = true;
            }
        }
    }
    return FileExplorerView::mouseDown(position, flags);
}

bool PresetExplorerViewBase::mouseDoubleClick(Point position, std::uint32_t flags)
{
    if (clickPairing_.IsValid() && clickPairing_.Value()) {
        // A real double-click cancels a pending first click, or the next single click could pair
        // with it.
        firstClickPending_ = false;
        const FileExplorerRow* record = rowAtIndex(rowAt(position));
        if (record && !record->folder) {
            presetActivated_.emit();
            return true;
        }
    }
    return FileExplorerView::mouseDoubleClick(position, flags);
}

bool PresetExplorerViewBase::rightMouseDown(Point position, std::uint32_t)
{
    Frame* frame = getFrame();
    Menu* menu = frame ? dynamic_cast<Menu*>(frame->getMenuWindow()) : nullptr;
    if (!menu)
        return false;
    menu->clear();
    fillContextMenu(*menu, position);
    const Point origin = getAbsolutePosition();
    const Size frameSize = frame->getSize();
    const int x = position.x + origin.x;
    const int y = position.y + origin.y;
    // Keeps the menu inside the frame's right and lower edges, then passes the click as an offset
    // within the menu. With a frame 700 wide, a menu 120 wide and a click at x 650, left is 580
    // and the offset is 70.
    const int left = x < 0 ? 0 : std::min(x, frameSize.width - menu->getWidth());
    const int top = y < 0 ? 0 : std::min(y, frameSize.height - menu->getHeight());
    menu->setPosition(Point(x - left, y - top));
    menu->setFrameRect(left, top, menu->getWidth(), menu->getHeight());
    menu->popUp();
    return true;
}

} // namespace UI
