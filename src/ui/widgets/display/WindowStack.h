#pragma once

#include "base/CheckedValue.h"
#include "base/Signal.h"
#include "ui/core/Window.h"

#include <map>

namespace UI {

/// Pages of equal size stacked on top of each other, one shown at a time, as behind a row of tabs. Each page
/// is a child registered under an ID; any child added by other means becomes a page with the next ID and is
/// sized to the stack. Selecting a page shows it, hides the rest and tells listeners. The stack draws
/// nothing of its own and does not remember the selection. Main thread only.
class WindowStack : public Window {
public:
    WindowStack(Frame* frame, Window* parent, String name);
    ~WindowStack() override;

    /// Makes the window a page (re-parenting it to the stack when needed) under the ID, or under the largest
    /// ID + 1 (0 for the first) when unset. A page registered before moves to the new ID. An ID in use
    /// leaves the window a child but not a page. The first page is shown, later ones hidden.
    void addWindow(Window* window, checked_value<unsigned> id = {});
    /// Shows the page of the ID; an unknown ID hides every page.
    void selectID(unsigned id);
    /// Shows the page and hides the others; emits the page's ID (0 for a window that is no page), then the
    /// window. With a null window every page is hidden and only the window signal goes out.
    void selectWindow(Window* window);

    const std::map<unsigned, Window*>& getPages() const { return windowsByID_; }
    checked_value<unsigned> idOf(const Window* window) const;

    Signal<unsigned>& idSelectedSignal() { return idSelected_; }
    Signal<Window*>& windowSelectedSignal() { return windowSelected_; }

    void childAdded(Window* child) override;
    void childRemoved(Window* child) override;
    void resized() override;

private:
    void unregister(const Window* window);

    Signal<unsigned> idSelected_;
    Signal<Window*> windowSelected_;
    std::map<unsigned, Window*> windowsByID_;
    bool adding_ = false;
};

} // namespace UI
