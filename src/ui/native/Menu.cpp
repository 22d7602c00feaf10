/*
 * Finds what a command id stands for and raises its signal, and gives out those ids. `addMenu`
 * appends a popup and its title, then renumbers the whole bar, so ids stay consecutive but can
 * change with each addition. `invoke` tries the commands first and then searches the popups in
 * order, submenus included.
 */
#include "ui/native/Menu.h"

#include "base/TestAutomationEvents.h"
#include "ui/native/PopupMenu.h"

namespace UI::Native {

namespace {
// An item that matches but has no signal still counts as found, which ends the search.
bool raiseItem(PopupMenu& popup, unsigned id)
{
    for (PopupMenu::ItemInfo& item : popup.items) {
        if (!item.separator && item.id == id) {
            if (item.signal)
                (*item.signal)();
            return true;
        }
        if (item.submenu && raiseItem(*item.submenu, id))
            return true;
    }
    return false;
}
} // namespace

bool Menu::invoke(unsigned id)
{
    TestAutomation::EventScope scope(
        String("MenuInvoke"), String("Invoking"), String("Handled"), static_cast<std::int32_t>(id));
    if (auto found = commands.find(id); found != commands.end()) {
        if (found->second)
            (*found->second)();
        return true;
    }
    // Copies: a handler may change the menus.
    const std::vector<std::shared_ptr<PopupMenu>> all = menus;
    for (const std::shared_ptr<PopupMenu>& menu : all)
        if (menu && raiseItem(*menu, id))
            return true;
    scope.setText(String("Not Handled"));
    return false;
}

Signal<>* Menu::addCommand(unsigned id)
{
    std::shared_ptr<Signal<>>& signal = commands[id];
    if (!signal)
        signal = std::make_shared<Signal<>>();
    return signal.get();
}

void MenuBarModel::addMenu(const String& title, std::shared_ptr<PopupMenu> menu, bool inMenuBar)
{
    if (!menu)
        return;
    menu->inMenuBar = inMenuBar;
    menu->ownerMenu = this;
    titles_.push_back(removeAllAmpersands(title));
    menus.push_back(std::move(menu));
    renumber();
}

std::shared_ptr<PopupMenu> MenuBarModel::getMenuAt(unsigned index)
{
    return index < menus.size() ? menus[index] : nullptr;
}

// Open, separator, Recent with two entries, Quit become 1, none, 2, 3, 4, 5. The owner is set
// before the recursion so that deeper submenus inherit it.
void MenuBarModel::numberItems(PopupMenu& popup, unsigned& nextId)
{
    for (PopupMenu::ItemInfo& item : popup.items) {
        if (item.separator)
            continue;
        item.id = nextId++;
        if (item.submenu) {
            item.submenu->ownerMenu = popup.ownerMenu;
            numberItems(*item.submenu, nextId);
        }
    }
}

// Popups outside the bar are skipped and keep the ids they have.
void MenuBarModel::renumber()
{
    unsigned nextId = 1;
    for (const std::shared_ptr<PopupMenu>& menu : menus)
        if (menu && menu->inMenuBar)
            numberItems(*menu, nextId);
}

} // namespace UI::Native
