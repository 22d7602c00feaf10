// How the file explorer answers the mouse and the keyboard.

#include "base/Path.h"
#include "ui/browser/FileExplorerView.h"
#include "ui/core/Frame.h"
#include "ui/core/HostWindow.h"
#include "ui/core/VirtualKey.h"
#include "ui/widgets/controls/ScrollBar.h"

#include <algorithm>

namespace UI {

namespace {

constexpr std::uint32_t kControlFlag = 0x08;
constexpr std::uint32_t kShiftFlag = 0x10;

bool isMoveKey(std::uint32_t key)
{
    return key == VirtualKey::PageUp || key == VirtualKey::PageDown || key == VirtualKey::End || key == VirtualKey::Home
        || key == VirtualKey::Up || key == VirtualKey::Down;
}

} // namespace

bool FileExplorerView::inArrowBox(const FileExplorerRow& row, unsigned index, Point point) const
{
    if (!row.folder)
        return false;
    const int top = (static_cast<int>(index) - static_cast<int>(firstRow_)) * kRowHeight;
    const int x0 = indentOf(row);
    return point.x >= x0 && point.x <= x0 + indentUnit_ + 1 && point.y >= top && point.y <= top + kRowHeight - 1;
}

void FileExplorerView::toggleFolderFromArrow(const FileExplorerRow& row)
{
    if (Keyboard::isAltDown()) {
        const bool expanded = !row.expanded;
        std::vector<String> paths;
        model_.setExpandedRecursive(row.path, expanded, paths);
        rebuild();
        for (const String& path : paths) {
            onFolderExpansionChanged(Util::Path::MakeFolder(path), expanded);
            rememberExpansion(path, expanded);
        }
        return;
    }
    model_.toggleExpanded(row.path);
    rebuild();
    onFolderExpansionChanged(Util::Path::MakeFolder(row.path), !row.expanded);
    rememberExpansion(row.path, !row.expanded);
}

bool FileExplorerView::mouseDown(Point position, std::uint32_t flags)
{
    Frame* frame = getFrame();
    if (frame)
        frame->setCaptureWindow(this);
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (inArrowBox(rows_[i], static_cast<unsigned>(i), position)) {
            const FileExplorerRow row = rows_[i];
            toggleFolderFromArrow(row);
            if (frame)
                frame->setFocusWindow(this);
            return true;
        }
    const checked_value<unsigned> hit = rowAt(position);
    if (hit.IsValid()) {
        if (editable) {
            dragging_ = true;
            pressedRow_ = hit;
            dropTarget_ = hit;
        }
        const FileExplorerRow row = rows_[hit.Value()];
        const bool modified = (flags & (kControlFlag | kShiftFlag)) != 0;
        if (row.folder) {
            if (std::find(selectedFolders_.begin(), selectedFolders_.end(), row.path) == selectedFolders_.end()
                && !modified) {
                selectedFiles_.clear();
                selectedFolders_.clear();
            }
            selectFolder(row.path);
            invalidate();
            folderSelected_.emit(row.path, row.special);
            selectionChanged_.emit();
        } else if (row.special) {
            selectedFiles_.clear();
            selectedFolders_.clear();
            selectFile(row.path);
            invalidate();
            fileSelected_.emit(row.path, true);
            selectionChanged_.emit();
        } else {
            const bool selected
                = std::find(selectedFiles_.begin(), selectedFiles_.end(), row.path) != selectedFiles_.end();
            if (!selected && !modified) {
                selectedFiles_.clear();
                selectedFolders_.clear();
            }
            selectFile(row.path);
            if (flags & kShiftFlag)
                extendFileSelection();
            fileSelected_.emit(row.path, false);
            selectionChanged_.emit();
            invalidate();
        }
    }
    if (frame)
        frame->setFocusWindow(this);
    return true;
}

bool FileExplorerView::mouseMove(Point position, std::uint32_t)
{
    if (dragging_) {
        dropTarget_ = rowAt(position);
        invalidate();
    }
    return true;
}

bool FileExplorerView::mouseUp(Point position, std::uint32_t flags)
{
    Frame* frame = getFrame();
    if (!frame || frame->getCaptureWindow() != this)
        return false;
    frame->clearCaptureWindow();
    if (editable) {
        const checked_value<unsigned> hit = rowAt(position);
        const bool onArrow = hit.IsValid() && inArrowBox(rows_[hit.Value()], hit.Value(), position);
        if (hit.IsValid() && !onArrow) {
            const FileExplorerRow row = rows_[hit.Value()];
            const bool modified = (flags & (kControlFlag | kShiftFlag)) != 0;
            if (!modified && dropTarget_.IsValid() && pressedRow_.IsValid()
                && dropTarget_.Value() == pressedRow_.Value()) {
                if (!row.folder)
                    selectedFiles_ = {row.path};
            } else if (dragging_ && dropTarget_.IsValid()
                && (!pressedRow_.IsValid() || dropTarget_.Value() != pressedRow_.Value())) {
                String destination;
                if (row.special)
                    destination = FileExplorer::stripTrailingSlash(getRootFolder());
                else if (row.folder)
                    destination = row.path;
                else
                    destination = Util::Path::Normalize(Util::Path::Directory(Util::Path::MakeAbsolute(row.path)));
                moveSelectionTo(destination);
            }
        }
    }
    dragging_ = false;
    dropTarget_ = {};
    invalidate();
    return true;
}

bool FileExplorerView::mouseDoubleClick(Point position, std::uint32_t flags)
{
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (inArrowBox(rows_[i], static_cast<unsigned>(i), position))
            return FileExplorerView::mouseDown(position, flags);
    const checked_value<unsigned> hit = rowAt(position);
    if (!hit.IsValid())
        return true;
    const FileExplorerRow row = rows_[hit.Value()];
    if (row.folder) {
        model_.toggleExpanded(row.path);
        rebuild();
        folderActivated_.emit(row.path, row.special);
        return true;
    }
    if (!row.special && editable) {
        const std::size_t before = rows_.size();
        renameRow(hit.Value(), true);
        const long long shifted = static_cast<long long>(hit.Value()) + static_cast<long long>(rows_.size())
            - static_cast<long long>(before);
        if (shifted < 0 || shifted >= static_cast<long long>(rows_.size()))
            return true;
        const FileExplorerRow after = rows_[static_cast<std::size_t>(shifted)];
        fileActivated_.emit(after.path, after.special);
        return true;
    }
    fileActivated_.emit(row.path, row.special);
    return true;
}

bool FileExplorerView::mouseWheel(Point position, int delta, std::uint32_t flags)
{
    Frame* frame = getFrame();
    if (!scrollBar_ || !frame)
        return false;
    const Point view = getAbsolutePosition();
    const Point bar = scrollBar_->getAbsolutePosition();
    const Point inBar(position.x + view.x - bar.x, position.y + view.y - bar.y);
    return frame->sendMouseEventToWindow(Frame::MouseWheel, scrollBar_, inBar, flags, delta);
}

void FileExplorerView::selectRowByKey(unsigned target)
{
    const FileExplorerRow row = rows_[target];
    selectedFiles_.clear();
    selectedFolders_.clear();
    if (row.folder)
        selectFolder(row.path);
    else
        selectFile(row.path);
    scrollToSelection();
    if (row.folder)
        folderSelected_.emit(row.path, row.special);
    else
        fileSelected_.emit(row.path, row.special);
    selectionChanged_.emit();
    invalidate();
    if (Frame* frame = getFrame())
        frame->setFocusWindow(this);
}

bool FileExplorerView::keyDown(std::uint32_t key, std::uint32_t, bool)
{
    if (rows_.empty())
        return false;
    const checked_value<unsigned> anchor = anchorRow();
    const FileExplorerRow* anchorRowRecord = rowAtIndex(anchor);
    const bool folderMode = anchorRowRecord && anchorRowRecord->folder;
    if (folderMode) {
        const FileExplorerRow row = *anchorRowRecord;
        if (isEnterKey(key)) {
            if (!allowEnter_)
                return false;
            model_.toggleExpanded(row.path);
            rebuild();
            return true;
        }
        if (key == VirtualKey::Left || key == VirtualKey::Right) {
            if (row.expanded == (key == VirtualKey::Left)) {
                model_.toggleExpanded(row.path);
                rebuild();
            }
            return true;
        }
        if (!isMoveKey(key))
            return false;
    } else {
        if (isEnterKey(key)) {
            const unsigned index = anchor.IsValid() ? anchor.Value() : 0u;
            if (!allowEnter_ || !editable || rows_[index].special)
                return false;
            renameRow(index, false);
            return true;
        }
        if (key == VirtualKey::Left)
            key = VirtualKey::Up;
        else if (key == VirtualKey::Right)
            key = VirtualKey::Down;
        if (!isMoveKey(key))
            return false;
    }
    const long long last = static_cast<long long>(rows_.size()) - 1;
    long long target = 0;
    if (anchor.IsValid()) {
        const long long a = anchor.Value();
        const long long page = getHeight() / kRowHeight;
        switch (key) {
        case VirtualKey::PageUp:
            target = a - page;
            break;
        case VirtualKey::PageDown:
            target = a + page;
            break;
        case VirtualKey::End:
            target = last;
            break;
        case VirtualKey::Home:
            target = 0;
            break;
        case VirtualKey::Up:
            target = a - 1;
            break;
        default:
            target = a + 1;
            break;
        }
    }
    target = std::clamp(target, 0LL, last);
    if (anchor.IsValid() && target == static_cast<long long>(anchor.Value()))
        return true;
    selectRowByKey(static_cast<unsigned>(target));
    return true;
}

} // namespace UI
