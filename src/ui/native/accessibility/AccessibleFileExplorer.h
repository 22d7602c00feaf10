#pragma once

#include "ui/native/accessibility/AccessibleControlNode.h"

#include <memory>
#include <vector>

namespace UI::Native {

/// The rows of a file explorer, as its view shows them.
class AccessibleFileExplorerControl {
public:
    virtual ~AccessibleFileExplorerControl() = default;
    virtual unsigned rowCount() = 0;
    virtual String rowName(unsigned row) = 0;
    virtual bool isRowSelected(unsigned row) = 0;
    /// Where the row lies in the explorer's coordinates; empty while it is scrolled out of view.
    virtual Rect rowRect(unsigned row) = 0;
    /// Scrolls the row into view and clicks it, as a user would.
    virtual void clickRow(unsigned row) = 0;
};

/// The browser's file explorer. To a client that asks for attributes it is there, of no role it knows;
/// its rows are kept as children for the clients that read lists row by row.
class AccessibleFileExplorer final : public AccessibleControlNode<AccessibleFileExplorerControl> {
public:
    AccessibleFileExplorer(
        Window* window, AccessibleNode* parent, std::unique_ptr<AccessibleFileExplorerControl> control = nullptr);
    ~AccessibleFileExplorer() override;

protected:
    AccessibleValue value(const String& attribute) override;
    /// One row node per row shown now: the rows follow the explorer's folders as they open and close.
    std::vector<AccessibleNode*> childNodes() override;
    void detachNode() override;

private:
    std::vector<std::unique_ptr<AccessibleNode>> rows_;
};

/// One row of a file explorer. It has no window of its own: it stands on the explorer's.
class AccessibleFileExplorerRow final : public AccessibleNode {
public:
    AccessibleFileExplorerRow(Window* explorer, AccessibleFileExplorer* parent, unsigned row);
    unsigned row() const { return row_; }

protected:
    std::vector<String> names() override;
    AccessibleValue value(const String& attribute) override;
    bool ignored() override { return !window_; }
    std::vector<String> actions() override;
    void perform(const String& action) override;
    Rect rectOnScreen() override;

private:
    AccessibleFileExplorerControl* explorer();
    unsigned row_;
};

} // namespace UI::Native
