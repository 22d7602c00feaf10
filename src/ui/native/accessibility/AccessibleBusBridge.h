#pragma once

#include "platform/AccessibilityBus.h"
#include "platform/WindowSystem.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace UI {
class Window;
} // namespace UI

namespace UI::Native {

class AccessibleNode;
class AccessiblePanel;
class HVFrameView;

/// Shows the accessibility trees of our frame views on the desktop's accessibility bus: each editor view is a
/// frame under the application, its nodes the objects below, and a combo box's open list a menu under the
/// box. It gives every window (and every item of an open list) an id that lasts as long as its view, and
/// answers each question from the tree as it stands then. It exists while at least one frame view does: the
/// first view makes it, and it goes a turn after the last one. Main thread.
class AccessibleBusBridge final : public Platform::AccessibleBusTree {
public:
    /// A view got its frame (`open`) or lost it.
    static void viewChanged(HVFrameView& view, bool open);
    /// The view's window gained or lost the keyboard.
    static void viewActivated(HVFrameView& view, bool active);
    /// A key reached `view`. While a screen reader listens for keys, the key is held and offered to it first,
    /// and true is answered: the view gets it back (`HVFrameView::handleKey`) unless the reader kept it for
    /// itself. Keys keep their order. False (handle it now) while none listens.
    static bool holdKey(HVFrameView& view, const Platform::WindowEvent& key);
    /// The same for a window of our own that is no frame view (a modal panel's): `deliver` gets the key
    /// back, while `owner` lives.
    static bool holdKey(std::weak_ptr<void> owner, std::function<void(const Platform::WindowEvent&)> deliver,
        const Platform::WindowEvent& key);
    /// A modal piece of ours opened: it is shown on the bus, takes the keyboard and is announced. A box
    /// becomes the active window; a field, the focus within the window it edits.
    static void panelOpened(AccessiblePanel& panel);
    /// What the panel shows changed (a field's text or selection, the button that has the keyboard).
    static void panelChanged(AccessiblePanel& panel);
    /// It closed: it leaves the bus, and the keyboard is announced back where it was before it opened.
    static void panelClosed(AccessiblePanel& panel);
    /// The bridge while any view is open; null otherwise.
    static AccessibleBusBridge* current();

    AccessibleBusBridge();
    ~AccessibleBusBridge() override;
    AccessibleBusBridge(const AccessibleBusBridge&) = delete;
    AccessibleBusBridge& operator=(const AccessibleBusBridge&) = delete;

    Platform::AccessibilityBus::Status status() const;

    std::vector<Id> windows() override;
    bool describe(Id id, Platform::AccessibleBusObject& out) override;
    Id parent(Id id) override;
    std::vector<Id> children(Id id) override;
    Platform::AccessibleBusExtents extents(Id id) override;
    Id objectAt(Id id, std::int32_t x, std::int32_t y) override;
    bool grabFocus(Id id) override;
    std::vector<std::string> actionNames(Id id) override;
    bool doAction(Id id, std::size_t index) override;
    Platform::AccessibleBusValue value(Id id) override;
    void setValue(Id id, double value) override;
    std::string text(Id id) override;
    std::vector<std::size_t> selectedChildren(Id id) override;
    bool selectChild(Id id, std::size_t index) override;
    Platform::AccessibleBusTextRange textSelection(Id id) override;
    /// A choice button's group: the buttons it is one of, itself among them.
    std::vector<std::pair<Platform::AccessibleBusRelation, std::vector<Id>>> relations(Id id) override;
    void registered() override;

private:
    /// What an id stands for: a view, a window of a view's frame, or an item of an open list.
    struct Key {
        const HVFrameView* view = nullptr;
        const Window* window = nullptr;
        int item = -1;
        const AccessiblePanel* panel = nullptr; ///< a panel's own object (item -1) or one of its parts
        friend auto operator<=>(const Key&, const Key&) = default;
    };
    class Resolved;

    /// The id's view, frame and node, held for one question; null when any of them has gone.
    std::unique_ptr<Resolved> resolve(Id id);
    Id idFor(const Key& key);
    Id idFor(HVFrameView& view, AccessibleNode* node);
    std::optional<Key> keyOf(Id id) const;
    static bool isAccessibleView(const HVFrameView& view);
    bool isWindowView(const HVFrameView& view) const;
    /// The open popup view that belongs to the combo box on `comboWindow`, if any.
    HVFrameView* popupOf(const Window* comboWindow);
    /// Every id's children as last reported, compared with now; the differences are announced.
    void announceChildChanges();
    void scheduleChildCheck();
    /// Announces the name and the states of `id` where they differ from those a client last saw.
    void announceChanges(Id id);
    void onNotification(AccessibleNode* node, int kind);
    /// Tells clients that `view`'s window became active, or stopped being so, unless they know already.
    void announceActivation(HVFrameView& view);
    /// An open list let go of the keyboard: a moment later, the windows' activity and focus are told anew.
    void popupLetGo();
    void forgetView(const HVFrameView& view);
    /// Tells the control that has the keyboard in a window that just became active, first giving the
    /// keyboard to one when none has it: a reader's user lands on something to read and to play.
    void announceFocusIn(HVFrameView& view);
    /// Tells clients a combo box's new choice, unless it is the one they were told last.
    void announceChoice(Id id);
    /// Tells clients a node's new value, unless it is the one they were told last.
    void announceValue(Id id);
    /// What a window shows changed (a value, a check, a highlighted row), whoever changed it: every object
    /// of it that clients know is looked at again on the next turn.
    void windowChanged(const Window* window);
    void announceWindowChanges();
    /// Runs `pass` on a later turn, once however often it is asked for before then.
    void postOnce(bool& posted, void (AccessibleBusBridge::*pass)());
    void keyAnswered(std::uint64_t number, bool consumed);
    /// The open panel `id` stands for (its part in `part`, -1 for the panel itself); null for any other id.
    AccessiblePanel* panelOf(Id id, int* part = nullptr) const;
    bool describePanel(AccessiblePanel& panel, int part, Id id, Platform::AccessibleBusObject& out);
    /// A box panel has the keyboard: no frame view is the active window meanwhile.
    bool boxIsOpen() const;
    /// A box is open, or a field that edits in `view`: no control of `view` has the keyboard meanwhile.
    bool panelHasKeyboardOf(const HVFrameView& view) const;
    std::vector<Id> fieldsIn(const HVFrameView& view);
    void openPanel(AccessiblePanel& panel);
    void changePanel(AccessiblePanel& panel);
    void closePanel(AccessiblePanel& panel);
    void moveFocusTo(Id id);

    struct HeldKey {
        std::uint64_t number = 0;
        std::weak_ptr<void> owner;
        std::function<void(const Platform::WindowEvent&)> deliver;
        Platform::WindowEvent event;
        bool answered = false;
        bool consumed = false;
        std::uint64_t timer = 0;
    };
    std::deque<HeldKey> heldKeys_;
    std::uint64_t nextKeyNumber_ = 1;
    std::set<const Window*> changedWindows_;
    bool changeCheckPosted_ = false;
    std::map<Id, std::pair<double, std::string>> reportedValues_;

    std::vector<HVFrameView*> views_;
    std::set<const HVFrameView*> activeViews_;
    std::set<const HVFrameView*> announcedActive_;
    /// Open lists (a combo box's) that have the keyboard.
    std::set<const HVFrameView*> activePopups_;
    /// Views that lost the keyboard, each with the timer that tells it if they do not get it back.
    std::map<const HVFrameView*, std::uint64_t> deactivations_;
    std::map<Key, Id> ids_;
    std::map<Id, Key> keys_;
    Id nextId_ = 1;
    std::map<Id, std::vector<Id>> reportedChildren_;
    std::map<Id, Platform::AccessibleBusStates> reportedStates_;
    std::map<Id, std::string> reportedNames_;
    Id focused_ = 0;
    bool childCheckPosted_ = false;
    std::vector<AccessiblePanel*> panels_;
    /// Where the keyboard was, to a reader, when each open panel took it.
    std::map<const AccessiblePanel*, Id> focusBeforePanel_;
    std::map<Id, std::string> reportedTexts_;
    std::map<Id, Platform::AccessibleBusTextRange> reportedSelections_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    struct Listening;
    std::unique_ptr<Listening> listening_;
    std::unique_ptr<Platform::AccessibilityBus> bus_;
};

} // namespace UI::Native
