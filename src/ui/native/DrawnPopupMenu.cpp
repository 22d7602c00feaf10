/*
 * Keeps a popup menu as two parallel lists, the items of the base class and their drawn state,
 * where one index must name the same row in both, so adding and clearing change them together.
 * Showing the menu asks the window system for an answer first and runs a `MenuSession` only if it
 * gives none. Either way the chosen row goes to `activate`, which calls the owner menu or records
 * the choice and raises the item's signal.
 */
#include "ui/native/DrawnPopupMenu.h"

#include "platform/WindowSystem.h"
#include "ui/native/Menu.h"
#include "ui/native/modal/MenuSession.h"

namespace UI::Native {

DrawnPopupMenu::~DrawnPopupMenu() = default;

Signal<>* DrawnPopupMenu::addItem(bool separator, const String& text, bool checked, unsigned modifiers, int key,
    std::shared_ptr<PopupMenu> submenu, checked_value<unsigned> tag, checked_value<int> id)
{
    Signal<>* result = nullptr;
    if (separator) {
        ItemInfo item;
        item.separator = true;
        items.push_back(std::move(item));
        shown_.push_back({});
    } else {
        ItemInfo item;
        // One above the given id or, without one, above the item's index: a fourth item gets 4, a
        // given id of 10 becomes 11. `activate` takes the one off again, so `chosen` comes out as
        // 3 or 10.
        item.id = static_cast<unsigned>((id.IsValid() ? id.Value() : static_cast<int>(items.size())) + 1);
        item.text = cleanItemText(text);
        item.signal = std::make_shared<Signal<>>();
        item.modifiers = modifiers;
        item.key = key;
        item.tag = tag;
        if (submenu) {
            submenu->parentPopup = this;
            submenu->ownerMenu = ownerMenu;
        }
        item.submenu = std::move(submenu);
        Shown shown;
        shown.checked = checked;
        // A submenu's row opens the submenu; it has no shortcut of its own.
        if (!item.submenu)
            shown.key = KeyEquivalent::fromInsertion(key, modifiers);
        // Read before the move. The signal lives on the heap under a shared pointer, so its
        // address does not change when `items` grows.
        result = item.signal.get();
        items.push_back(std::move(item));
        shown_.push_back(shown);
    }
    if (ownerMenu)
        ownerMenu->renumber();
    return result;
}

void DrawnPopupMenu::setItemText(unsigned index, const String& text)
{
    if (index < items.size())
        items[index].text = removeAllAmpersands(text);
}

void DrawnPopupMenu::setItemEnabled(unsigned index, bool enabled)
{
    if (index < items.size())
        items[index].enabled = enabled;
}

void DrawnPopupMenu::setItemChecked(unsigned index, bool checked)
{
    if (index < shown_.size())
        shown_[index].checked = checked;
}

void DrawnPopupMenu::setShortcut(
    unsigned index, bool control, bool shift, bool option, bool command, unsigned short virtualKey, const String& text)
{
    if (index >= items.size())
        return;
    ItemInfo& item = items[index];
    item.control = control;
    item.shift = shift;
    item.option = option;
    item.command = command;
    item.shortcutKey = virtualKey;
    item.shortcutValid = true;
    item.shortcutText = text;
    applyShortcut(index);
}

void DrawnPopupMenu::clearShortcut(unsigned index)
{
    if (index >= items.size())
        return;
    ItemInfo& item = items[index];
    item.control = item.shift = item.option = item.command = false;
    item.shortcutKey = 0;
    item.shortcutValid = false;
    item.shortcutText = String();
    applyShortcut(index);
}

// Rebuilds the drawn shortcut from the item's fields. The index is not tested here: both callers
// have compared it with `items`, and `shown_` has the same length.
void DrawnPopupMenu::applyShortcut(unsigned index)
{
    const ItemInfo& item = items[index];
    shown_[index].key = item.shortcutValid
        ? KeyEquivalent::fromShortcut(item.control, item.shift, item.option, item.command, item.shortcutKey)
        : KeyEquivalent{};
}

void DrawnPopupMenu::clear()
{
    items.clear();
    shown_.clear();
    if (ownerMenu)
        ownerMenu->renumber();
}

KeyEquivalent DrawnPopupMenu::getKeyEquivalent(unsigned index) const
{
    return index < shown_.size() ? shown_[index].key : KeyEquivalent{};
}

void DrawnPopupMenu::activate(unsigned index)
{
    if (index >= items.size() || items[index].separator)
        return;
    const unsigned id = items[index].id;
    if (ownerMenu) {
        ownerMenu->invoke(id);
        return;
    }
    // The marks go from this menu up to the root, so `popUp` on the outermost menu can return a
    // choice made in a submenu. They are set before the signal is raised, so a handler already
    // sees them.
    for (PopupMenu* menu = this; menu; menu = menu->parentPopup)
        menu->chosen = checked_value<unsigned>(id - 1);
    // A copy: the handler may clear the menu.
    if (std::shared_ptr<Signal<>> signal = items[index].signal)
        (*signal)();
}

void DrawnPopupMenu::collectLeaves(std::vector<Leaf>& out, const String& prefix)
{
    for (unsigned i = 0; i < items.size(); ++i) {
        if (items[i].separator)
            continue;
        // An "Open" item inside "File" becomes "File > Open". A row with a drawn submenu adds that
        // submenu's leaves and not itself.
        const String path
            = prefix.IsEmpty() ? items[i].text : String(prefix.ToStdString() + " > " + items[i].text.ToStdString());
        if (auto* sub = dynamic_cast<DrawnPopupMenu*>(items[i].submenu.get()))
            sub->collectLeaves(out, path);
        else
            out.push_back({this, i, path});
    }
}

std::vector<DrawnPopupMenu::Leaf> DrawnPopupMenu::leaves()
{
    std::vector<Leaf> out;
    collectLeaves(out, String());
    return out;
}

checked_value<unsigned> DrawnPopupMenu::popUp(void* view, Point screenPoint)
{
    // Forgets the last choice, so a cancelled menu returns an unset value and not the earlier one.
    chosen = checked_value<unsigned>();
    Platform::WindowSystem* system = Platform::WindowSystem::get();
    if (!system)
        return chosen;
    // Kept alive through the handlers, which may drop the last outside reference.
    std::vector<Leaf> choices = leaves();
    Platform::ModalRequest request;
    request.kind = Platform::ModalRequest::Kind::Menu;
    for (const Leaf& leaf : choices)
        request.choices.push_back(leaf.path.ToStdString());
    Platform::ModalAnswer answer;
    if (system->answerModal(request, answer)) {
        // The sign is tested before the cast, since a negative choice would become a huge index.
        // The choices hold disabled leaves too, so `isItemSelectable` still has to agree.
        if (!answer.cancelled && answer.choice >= 0 && static_cast<std::size_t>(answer.choice) < choices.size()) {
            const Leaf& leaf = choices[static_cast<std::size_t>(answer.choice)];
            if (leaf.menu->isItemSelectable(leaf.index))
                leaf.menu->activate(leaf.index);
        }
        return chosen;
    }
    MenuSession session(*system, *this, view, screenPoint);
    const MenuSession::Result result = session.run();
    if (result.menu)
        result.menu->activate(result.index);
    return chosen;
}

} // namespace UI::Native
