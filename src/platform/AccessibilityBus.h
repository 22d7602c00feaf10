#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Platform {

class RunLoop;

/// The role numbers of the desktop's accessibility protocol that our objects take.
enum class AccessibleBusRole : std::uint32_t {
    Alert = 2,
    Canvas = 6,
    CheckBox = 7,
    ComboBox = 11,
    Dial = 15,
    Dialog = 16,
    Filler = 20,
    Frame = 23,
    Label = 29,
    List = 31,
    ListItem = 32,
    Menu = 33,
    MenuItem = 35,
    PageTab = 37,
    Panel = 39,
    PushButton = 43,
    RadioButton = 44,
    Slider = 51,
    Text = 61,
    ToggleButton = 62,
    Unknown = 67,
    Window = 69,
    Application = 75,
};

/// The state numbers of the protocol; a state set is a mask of `1 << state`.
enum class AccessibleBusState : std::uint32_t {
    Active = 1,
    Checked = 4,
    Editable = 7,
    Enabled = 8,
    Expandable = 9,
    Expanded = 10,
    Focusable = 11,
    Focused = 12,
    Horizontal = 14,
    Modal = 16,
    Pressed = 20,
    Selectable = 22,
    Selected = 23,
    Sensitive = 24,
    Showing = 25,
    SingleLine = 26,
    Vertical = 29,
    Visible = 30,
    SelectableText = 38,
    Checkable = 41,
};

using AccessibleBusStates = std::uint64_t;
constexpr AccessibleBusStates accessibleBusStateBit(AccessibleBusState state)
{
    return AccessibleBusStates{1} << static_cast<std::uint32_t>(state);
}

/// The interfaces an object offers besides the basic one, as a mask.
namespace AccessibleBusInterface {
inline constexpr std::uint32_t Component = 1u << 0;
inline constexpr std::uint32_t Action = 1u << 1;
inline constexpr std::uint32_t Value = 1u << 2;
inline constexpr std::uint32_t Text = 1u << 3;
inline constexpr std::uint32_t Selection = 1u << 4;
} // namespace AccessibleBusInterface

/// One object as a client first sees it.
struct AccessibleBusObject {
    AccessibleBusRole role = AccessibleBusRole::Unknown;
    std::string name;
    std::string description;
    AccessibleBusStates states = 0;
    std::uint32_t interfaces = 0;
};

/// Where an object lies on the screen, in pixels, y down.
struct AccessibleBusExtents {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

/// A value object's numbers, and its value as a reader would say it ("2250 Hz").
struct AccessibleBusValue {
    double current = 0.0;
    double minimum = 0.0;
    double maximum = 0.0;
    double increment = 0.0;
    std::string text;
};

/// The relation numbers of the protocol that our objects give.
enum class AccessibleBusRelation : std::uint32_t {
    MemberOf = 5,
};

/// A stretch of a text object's characters, [start, end); a caret alone is an empty one.
struct AccessibleBusTextRange {
    std::int32_t start = 0;
    std::int32_t end = 0;
};

/// A key as the screen reader's key listeners hear of it, in the window system's own terms (X11's).
struct AccessibleBusKey {
    bool pressed = true;
    std::uint32_t symbol = 0; ///< keysym
    std::uint32_t code = 0; ///< hardware key code
    std::uint32_t modifiers = 0; ///< modifier state
    std::uint32_t time = 0; ///< milliseconds
    std::string text; ///< what it types when it types something printable, else its symbol's name
    bool typesText = false;
};

/// The objects behind the bus, answered by the layer that owns them. Ids are that layer's own, never 0
/// (0 stands for the application itself, which the bus answers for). An id that no longer stands for an
/// object makes `describe` answer false; the other questions may then answer anything harmless.
/// Main thread, from inside `AccessibilityBus`'s handling of a request.
class AccessibleBusTree {
public:
    using Id = std::uint64_t;
    virtual ~AccessibleBusTree() = default;

    /// The application's windows: the children of its root.
    virtual std::vector<Id> windows() = 0;
    virtual bool describe(Id id, AccessibleBusObject& out) = 0;
    /// The object's parent; 0 for a window.
    virtual Id parent(Id id) = 0;
    virtual std::vector<Id> children(Id id) = 0;
    virtual AccessibleBusExtents extents(Id id) = 0;
    /// The deepest object at a screen point within `id`, or `id` itself.
    virtual Id objectAt(Id id, std::int32_t x, std::int32_t y) = 0;
    virtual bool grabFocus(Id id) = 0;

    virtual std::vector<std::string> actionNames(Id) { return {}; }
    virtual bool doAction(Id, std::size_t) { return false; }
    virtual AccessibleBusValue value(Id) { return {}; }
    /// Moves the object to `value` as a user's gesture would.
    virtual void setValue(Id, double) { }
    virtual std::string text(Id) { return {}; }
    /// Where the caret stands in a text object (`end`) and what is selected (`start` to `end`; none when
    /// they meet), in characters.
    virtual AccessibleBusTextRange textSelection(Id) { return {}; }
    /// The objects `id` stands in each relation with (the members of its group, itself among them).
    virtual std::vector<std::pair<AccessibleBusRelation, std::vector<Id>>> relations(Id) { return {}; }
    /// Indices, among `children(id)`, of the selected children.
    virtual std::vector<std::size_t> selectedChildren(Id) { return {}; }
    virtual bool selectChild(Id, std::size_t) { return false; }
    /// The application is on the desktop now (again): events told before went nowhere.
    virtual void registered() { }
};

/// Puts an application's accessible objects on the desktop's accessibility bus, so that screen readers can
/// read and operate them. It watches on the session bus whether assistive technology is on, and only then
/// connects to the accessibility bus, registers the application with the registry and answers for `tree`;
/// when it is turned off again, the connection closes. Without a session bus (and no accessibility bus
/// named in the environment) it opens nothing at all.
///
/// Its connections are driven from `loop` (their descriptors join the loop's); it has no thread of its
/// own. Main thread only.
class AccessibilityBus {
public:
    enum class Status : std::uint8_t {
        Off, ///< no bus to watch: nothing is open
        Watching, ///< the session bus says assistive technology is off
        Connecting, ///< turned on, waiting for the accessibility bus or the registry
        Registered, ///< the application is on the desktop
    };

    AccessibilityBus(RunLoop& loop, AccessibleBusTree& tree, std::string applicationName);
    ~AccessibilityBus();
    AccessibilityBus(const AccessibilityBus&) = delete;
    AccessibilityBus& operator=(const AccessibilityBus&) = delete;

    Status status() const;

    /// True while a screen reader listens for keys: then every key goes to `offerKey` before it is handled.
    bool wantsKeys() const;
    /// Offers a key to the screen reader's listeners, as a toolkit does with each key it receives.
    /// `answer` runs on a later turn, with true when a listener took the key for itself (it must then not be
    /// handled) and false when none did, none answered in time or the connection went.
    void offerKey(const AccessibleBusKey& key, std::function<void(bool consumed)> answer);

    // Events; each is dropped unless registered.
    void focusChanged(AccessibleBusTree::Id id);
    void valueChanged(AccessibleBusTree::Id id);
    void nameChanged(AccessibleBusTree::Id id, const std::string& name);
    void stateChanged(AccessibleBusTree::Id id, AccessibleBusState state, bool on);
    /// `child` was added to `parent` (or removed from it) at `index`.
    void childrenChanged(AccessibleBusTree::Id parent, bool added, std::int32_t index, AccessibleBusTree::Id child);
    void selectionChanged(AccessibleBusTree::Id id);
    /// A text object's characters from `offset` were inserted (`text`) or deleted (`text` what they were).
    void textChanged(AccessibleBusTree::Id id, bool inserted, std::int32_t offset, const std::string& text);
    void caretMoved(AccessibleBusTree::Id id, std::int32_t offset);
    void textSelectionChanged(AccessibleBusTree::Id id);
    void windowActivated(AccessibleBusTree::Id window, bool active);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace Platform
