#pragma once

#include "base/CheckedValue.h"
#include "base/Signal.h"
#include "base/String.h"
#include "base/Trackable.h"
#include "ui/draw/Geometry.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace UI::Native {

class Menu;

/// A list of items that a widget fills and pops up at a screen point to learn which one the user chose;
/// also one menu of a host window's menu bar, and a submenu. Item ids are 1-based; texts use "&" to mark an
/// accelerator letter (removed here) and "&&" for a literal "&". Shortcuts are a virtual key with toolkit
/// modifier flags. Made through `createPopupMenu` and owned by its creator. Main thread.
class PopupMenu : public Trackable {
public:
    /// Toolkit modifier flags of shortcuts.
    static constexpr unsigned kControlFlag = 0x08;
    static constexpr unsigned kShiftFlag = 0x10;
    static constexpr unsigned kCommandFlag = 0x20;
    static constexpr unsigned kOptionFlag = 0x40;

    struct ItemInfo {
        bool separator = false;
        unsigned id = 0; ///< 0 for separators
        String text; ///< without accelerator marks
        std::shared_ptr<Signal<>> signal;
        unsigned modifiers = 0; ///< toolkit flags of the shortcut given at insertion
        int key = 0; ///< virtual key of that shortcut; 0 for none
        std::shared_ptr<PopupMenu> submenu;
        bool enabled = true;
        checked_value<unsigned> tag;
        // The shortcut set later by `setShortcut`.
        bool control = false;
        bool shift = false;
        bool option = false;
        bool command = false;
        unsigned short shortcutKey = 0;
        bool shortcutValid = false;
        String shortcutText; ///< kept for the caller; the label is made from the key
    };

    PopupMenu() = default;
    virtual ~PopupMenu() = default;
    PopupMenu(const PopupMenu&) = delete;
    PopupMenu& operator=(const PopupMenu&) = delete;

    // Indices are 0-based positions; an index outside the items does nothing.
    virtual void setItemText(unsigned index, const String& text) = 0;
    virtual void setItemEnabled(unsigned index, bool enabled) = 0;
    virtual void setItemChecked(unsigned index, bool checked) = 0;
    virtual void setShortcut(unsigned index, bool control, bool shift, bool option, bool command,
        unsigned short virtualKey, const String& text)
        = 0;
    virtual void clearShortcut(unsigned index) = 0;
    virtual void clear() = 0;
    /// Shows the menu at a screen point until it closes; the chosen item's id minus 1 (its position when
    /// the ids are the default ones), unset when the user dismissed it. `view` is the native view it
    /// belongs to: the menu closes when that view goes.
    virtual checked_value<unsigned> popUp(void* view, Point screenPoint) = 0;
    /// Appends an item; its signal (connect to it), null for a separator. An unset id gives the item its
    /// position plus 1.
    virtual Signal<>* addItem(bool separator, const String& text, bool checked, unsigned modifiers, int key,
        std::shared_ptr<PopupMenu> submenu, checked_value<unsigned> tag, checked_value<int> id)
        = 0;

    const std::vector<ItemInfo>& getItems() const { return items; }
    std::vector<ItemInfo>& getItems() { return items; }
    /// Whether the item can be chosen now: enabled, and for a menu-bar menu no modal panel is up.
    bool isItemSelectable(unsigned index) const;

    std::vector<ItemInfo> items;
    bool inMenuBar = true;
    Menu* ownerMenu = nullptr; ///< not owned
    PopupMenu* parentPopup = nullptr; ///< the menu this one is a submenu of; not owned
    /// The index of the item chosen during the last `popUp`.
    checked_value<unsigned> chosen;
};

/// What a menu item's shortcut becomes: one 16-bit character (function and arrow keys lie above 0xF700,
/// so they must not be cut to a byte) and a modifier mask.
struct KeyEquivalent {
    static constexpr unsigned kShiftMask = 1u << 17;
    static constexpr unsigned kControlMask = 1u << 18;
    static constexpr unsigned kOptionMask = 1u << 19;
    static constexpr unsigned kCommandMask = 1u << 20;

    std::u16string characters; ///< empty: no shortcut
    unsigned mask = 0;

    /// The shortcut of an item inserted with a virtual key and toolkit flags: Delete (46) becomes 127 and
    /// Backspace (8) stays 8; a key without a character gives none.
    static KeyEquivalent fromInsertion(int virtualKey, unsigned toolkitModifiers);
    static KeyEquivalent fromShortcut(bool control, bool shift, bool option, bool command, unsigned short virtualKey);
    /// What the menu shows, such as "Shift+Ctrl+A" or "Ctrl+F5"; Command is the Ctrl key here.
    String label() const;
    /// Whether a key event (`Platform::ModifierBits`, the key's character) is this shortcut.
    bool matches(std::uint16_t character, std::uint32_t platformModifiers) const;
    friend bool operator==(const KeyEquivalent&, const KeyEquivalent&) = default;
};

/// Accelerator marks as items take them: "&&" becomes "&" and nothing else changes; without "&&" every
/// "&" goes.
String cleanItemText(const String& text);
/// As titles and renamed items take them: every "&" goes, "&&" included.
String removeAllAmpersands(const String& text);

} // namespace UI::Native
