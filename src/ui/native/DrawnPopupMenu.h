#pragma once

#include "ui/native/PopupMenu.h"

namespace UI::Native {

/// The popup menu of this platform: drawn by ourselves in grabbed popup windows (see `MenuSession`), with
/// submenus, check marks, disabled items and shortcuts. A window system that answers modal questions
/// itself (the headless one) is asked instead, with the items as choices. Main thread.
class DrawnPopupMenu final : public PopupMenu {
public:
    DrawnPopupMenu() = default;
    ~DrawnPopupMenu() override;

    void setItemText(unsigned index, const String& text) override;
    void setItemEnabled(unsigned index, bool enabled) override;
    void setItemChecked(unsigned index, bool checked) override;
    void setShortcut(unsigned index, bool control, bool shift, bool option, bool command, unsigned short virtualKey,
        const String& text) override;
    void clearShortcut(unsigned index) override;
    void clear() override;
    checked_value<unsigned> popUp(void* view, Point screenPoint) override;
    Signal<>* addItem(bool separator, const String& text, bool checked, unsigned modifiers, int key,
        std::shared_ptr<PopupMenu> submenu, checked_value<unsigned> tag, checked_value<int> id) override;

    bool isChecked(unsigned index) const { return index < shown_.size() && shown_[index].checked; }
    /// The shortcut the item shows and answers to.
    KeyEquivalent getKeyEquivalent(unsigned index) const;
    /// What choosing the item does: a menu-bar item invokes its id through the owner; any other item
    /// marks itself chosen in this menu and every menu above it, then raises its signal.
    void activate(unsigned index);

    /// The leaves of the menu, depth first, as "Parent > Child" paths: the choices a scripted window system
    /// is offered, and the items a choice index picks.
    struct Leaf {
        DrawnPopupMenu* menu = nullptr;
        unsigned index = 0;
        String path;
    };
    std::vector<Leaf> leaves();

private:
    struct Shown {
        bool checked = false;
        KeyEquivalent key;
    };
    void applyShortcut(unsigned index);
    void collectLeaves(std::vector<Leaf>& out, const String& prefix);

    std::vector<Shown> shown_; ///< one per item, as drawn
};

} // namespace UI::Native
