#include "ui/widgets/display/WindowStack.h"

namespace UI {

WindowStack::WindowStack(Frame* frame, Window* parent, String name)
    : Window(frame, parent, std::move(name))
{
}

// The base destroys the pages after this part is gone, so `childRemoved` never sees a half-made stack.
WindowStack::~WindowStack() = default;

checked_value<unsigned> WindowStack::idOf(const Window* window) const
{
    for (const auto& [id, page] : windowsByID_)
        if (page == window)
            return id;
    return {};
}

void WindowStack::unregister(const Window* window)
{
    for (auto it = windowsByID_.begin(); it != windowsByID_.end(); ++it) {
        if (it->second == window) {
            windowsByID_.erase(it);
            return;
        }
    }
}

void WindowStack::addWindow(Window* window, checked_value<unsigned> id)
{
    if (!window)
        return;
    struct AddingScope {
        bool& flag;
        explicit AddingScope(bool& f)
            : flag(f)
        {
            flag = true;
        }
        ~AddingScope() { flag = false; }
    } scope(adding_);

    if (window->getParent() != this)
        window->setParent(this);
    if (window->getParent() != this)
        return; // the tree refused the move (the window holds the stack)
    unregister(window);

    unsigned chosen = 0;
    if (id.IsValid())
        chosen = id.Value();
    else if (!windowsByID_.empty())
        chosen = windowsByID_.rbegin()->first + 1;
    // A taken ID leaves the window where it is, a child that no selection reaches.
    if (windowsByID_.count(chosen) != 0)
        return;

    if (windowsByID_.empty())
        window->show();
    else
        window->hide();
    windowsByID_.emplace(chosen, window);
}

void WindowStack::selectID(unsigned id)
{
    const auto found = windowsByID_.find(id);
    selectWindow(found != windowsByID_.end() ? found->second : nullptr);
}

void WindowStack::selectWindow(Window* window)
{
    const std::weak_ptr<void> alive = TrackingToken();
    // A copy: a page's hide handler may add or remove pages.
    const std::map<unsigned, Window*> pages = windowsByID_;
    for (const auto& [id, page] : pages)
        if (page != window && idOf(page).IsValid())
            page->hide();
    const checked_value<unsigned> id = idOf(window);
    if (window && id.IsValid())
        window->show();
    if (window)
        idSelected_.emit(id.IsValid() ? id.Value() : 0u);
    if (!alive.expired())
        windowSelected_.emit(window);
}

void WindowStack::childAdded(Window* child)
{
    if (adding_ || !child)
        return;
    child->setRect(0, 0, getWidth(), getHeight());
    addWindow(child, {});
}

void WindowStack::childRemoved(Window* child)
{
    if (adding_)
        return;
    unregister(child);
}

void WindowStack::resized()
{
    for (const auto& [id, page] : windowsByID_)
        page->setRect(0, 0, getWidth(), getHeight());
}

} // namespace UI
