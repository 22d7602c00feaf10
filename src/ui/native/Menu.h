#pragma once

#include "base/Signal.h"
#include "base/String.h"

#include <map>
#include <memory>
#include <vector>

namespace UI::Native {

class HostWindow;
class PopupMenu;

/// A host window's menu bar as a model: popup menus in order, their items numbered with command ids that
/// run from 1 across the whole bar (submenus counted depth first at their place), and commands invoked by
/// id (from shortcuts, automation or a host's own menus). Nothing is shown on screen. Made through
/// `createMenu`; a host window keeps its own. Main thread.
class Menu {
public:
    Menu() = default;
    virtual ~Menu() = default;
    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;

    virtual void addMenu(const String& title, std::shared_ptr<PopupMenu> menu, bool inMenuBar) = 0;
    /// Raises the command's signal, else the signal of the item with that id; false when neither exists.
    virtual bool invoke(unsigned id);
    /// Null when out of range.
    virtual std::shared_ptr<PopupMenu> getMenuAt(unsigned index) = 0;
    /// Numbers the popup's items from `nextId` on, submenus depth first.
    virtual void numberItems(PopupMenu& popup, unsigned& nextId) = 0;
    virtual void renumber() = 0;

    /// A command that is no menu item; `invoke` looks here first.
    Signal<>* addCommand(unsigned id);

    std::vector<std::shared_ptr<PopupMenu>> menus;
    std::map<unsigned, std::shared_ptr<Signal<>>> commands;
    HostWindow* hostWindow = nullptr; ///< not owned
};

/// The menu bar of this platform: the model alone, with the titles kept for whoever shows them.
class MenuBarModel final : public Menu {
public:
    void addMenu(const String& title, std::shared_ptr<PopupMenu> menu, bool inMenuBar) override;
    std::shared_ptr<PopupMenu> getMenuAt(unsigned index) override;
    void numberItems(PopupMenu& popup, unsigned& nextId) override;
    void renumber() override;

    /// Titles in the order of `menus`, without accelerator marks.
    const std::vector<String>& getTitles() const { return titles_; }

private:
    std::vector<String> titles_;
};

} // namespace UI::Native
