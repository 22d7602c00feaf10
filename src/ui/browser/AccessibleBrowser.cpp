/*
 * Lets accessibility read and click the rows of a file explorer view. Registration installs a
 * window kind that recognises the view by its runtime type and gives the view's node a row
 * adapter. The adapter keeps no copy of the rows but asks the live view on each call, so a row
 * number holds only until the view's list changes.
 */
#include "ui/browser/AccessibleBrowser.h"

#include "ui/browser/FileExplorerView.h"
#include "ui/native/accessibility/AccessibleFileExplorer.h"
#include "ui/native/accessibility/AccessibleWindowKind.h"

#include <algorithm>
#include <memory>

namespace UI {

namespace {

class FileExplorerRows final : public Native::AccessibleFileExplorerControl {
public:
    explicit FileExplorerRows(FileExplorerView& view)
        : view_(view)
    {
    }
    unsigned rowCount() override { return static_cast<unsigned>(view_.getRows().size()); }
    String rowName(unsigned row) override { return row < rowCount() ? view_.getRows()[row].name : String(); }
    bool isRowSelected(unsigned row) override
    {
        if (row >= rowCount())
            return false;
        const String& path = view_.getRows()[row].path;
        const auto& files = view_.getSelectedFiles();
        const auto& folders = view_.getSelectedFolders();
        return std::find(files.begin(), files.end(), path) != files.end()
            || (view_.getRows()[row].folder && std::find(folders.begin(), folders.end(), path) != folders.end());
    }
    Rect rowRect(unsigned row) override
    {
        // Rows outside the visible range get an empty rectangle. The edges are inclusive: with
        // first visible row 5, row 7 starts two row heights down and ends one pixel before the
        // third.
        const unsigned first = view_.getFirstVisibleRow();
        if (row < first || row >= first + static_cast<unsigned>(view_.getVisibleRowCount()))
            return Rect();
        const int top = static_cast<int>(row - first) * FileExplorerView::kRowHeight;
        return Rect(0, view_.getWidth() - 1, top, top + FileExplorerView::kRowHeight - 1);
    }
    void clickRow(unsigned row) override
    {
        if (row >= rowCount())
            return;
        // Scrolling has to come first, because rowRect gives an empty rectangle for a row out of
        // view and the click would be dropped.
        view_.scrollRowIntoView(static_cast<int>(row));
        const Rect rect = rowRect(row);
        if (rect.isEmpty())
            return;
        // Right of the indent, where a click selects rather than opens or closes a folder.
        const Point centre(rect.left + rect.width() / 2, rect.top + rect.height() / 2);
        // The press may destroy the view, so the release is sent only while the token is still
        // alive.
        const std::weak_ptr<void> alive = view_.TrackingToken();
        view_.mouseDown(centre, 0);
        if (!alive.expired())
            view_.mouseUp(centre, 0);
    }

private:
    // Not owned; these rows must not be used once the view is gone.
    FileExplorerView& view_;
};

class BrowserKinds final : public Native::AccessibleWindowKind {
public:
    std::unique_ptr<Native::AccessibleNode> makeNode(Window& window, Native::AccessibleNode* parent) override
    {
        if (auto* explorer = dynamic_cast<FileExplorerView*>(&window))
            return std::make_unique<Native::AccessibleFileExplorer>(
                &window, parent, std::make_unique<FileExplorerRows>(*explorer));
        return nullptr;
    }
};

} // namespace

void registerAccessibleBrowser()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    Native::registerAccessibleWindowKind(std::make_shared<BrowserKinds>());
}

} // namespace UI
