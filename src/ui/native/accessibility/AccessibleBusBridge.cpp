#include "ui/native/accessibility/AccessibleBusBridge.h"

#include "base/Signal.h"
#include "base/Trackable.h"
#include "platform/RunLoop.h"
#include "ui/core/Frame.h"
#include "ui/core/VirtualKey.h"
#include "ui/core/Window.h"
#include "ui/native/HVFrameView.h"
#include "ui/native/HostWindowBase.h"
#include "ui/native/accessibility/AccessibilityServer.h"
#include "ui/native/accessibility/AccessibleButtons.h"
#include "ui/native/accessibility/AccessibleComboBoxes.h"
#include "ui/native/accessibility/AccessibleFileExplorer.h"
#include "ui/native/accessibility/AccessibleLists.h"
#include "ui/native/accessibility/AccessiblePanel.h"
#include "ui/native/accessibility/AccessibleSliders.h"
#include "ui/native/accessibility/AccessibleTexts.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <utility>

namespace UI::Native {

namespace A = AccessibleAttribute;
using Platform::AccessibleBusRole;
using Platform::AccessibleBusState;
using Platform::accessibleBusStateBit;
using Platform::AccessibleBusInterface::Action;
using Platform::AccessibleBusInterface::Component;
using Platform::AccessibleBusInterface::Selection;
using Platform::AccessibleBusInterface::Text;

namespace {

constexpr const char* kApplicationName = "Tessaly";
// Knobs and slider groups step by a hundredth of their range, as their own increment actions do.
constexpr double kStepsPerRange = 100.0;
// A key that the screen reader has not answered by then is handled as if it had let it through.
constexpr std::chrono::milliseconds kKeyHoldLimit{1500};
// Long enough for a window manager's focus change and the press that undoes it to both arrive.
constexpr std::chrono::milliseconds kDeactivationDelay{150};

AccessibleBusBridge*& bridge()
{
    static AccessibleBusBridge* instance = nullptr;
    return instance;
}

std::unique_ptr<AccessibleBusBridge>& ownedBridge()
{
    static std::unique_ptr<AccessibleBusBridge> owned;
    return owned;
}

std::string textOf(const AccessibleValue& value)
{
    if (const String* s = std::get_if<String>(&value))
        return s->ToStdString();
    return {};
}

std::optional<double> number(const AccessibleValue& value)
{
    if (const float* f = std::get_if<float>(&value))
        return *f;
    if (const int* i = std::get_if<int>(&value))
        return *i;
    if (const bool* b = std::get_if<bool>(&value))
        return *b ? 1.0 : 0.0;
    return std::nullopt;
}

bool isOn(const AccessibleValue& value)
{
    const std::optional<double> n = number(value);
    return n && *n != 0.0;
}

/// A control's actions as a client names them ("Press" says "press", "ShowMenu" says "show menu").
std::string actionName(const String& modelName)
{
    std::string out;
    for (char c : modelName.ToStdString()) {
        if (std::isupper(static_cast<unsigned char>(c)) && !out.empty())
            out += ' ';
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

/// Which of its window's items a node is (a list's choice, a file row); -1 for a node that
/// has a window to itself.
int itemIndexOf(AccessibleNode* node)
{
    if (auto* popupItem = dynamic_cast<AccessibleComboBoxPopupItem*>(node))
        return static_cast<int>(popupItem->itemIndex());
    if (auto* row = dynamic_cast<AccessibleFileExplorerRow*>(node))
        return static_cast<int>(row->row());
    return -1;
}

AccessibleBusRole roleOf(AccessibleNode& node)
{
    if (dynamic_cast<AccessibleKnob*>(&node))
        return AccessibleBusRole::Dial;
    if (dynamic_cast<AccessibleComboBoxPopup*>(&node))
        return AccessibleBusRole::Menu;
    if (dynamic_cast<AccessibleComboBoxPopupItem*>(&node))
        return AccessibleBusRole::MenuItem;
    if (dynamic_cast<AccessibleListBoxItem*>(&node) || dynamic_cast<AccessibleFileExplorerRow*>(&node))
        return AccessibleBusRole::ListItem;
    // The model leaves the explorer's role unknown; on the bus its rows make it a list.
    if (dynamic_cast<AccessibleFileExplorer*>(&node))
        return AccessibleBusRole::List;
    if (dynamic_cast<AccessibleTab*>(&node))
        return AccessibleBusRole::PageTab;
    const std::string role = textOf(node.attributeValue(String(A::Role)));
    if (role == AccessibleRole::Group)
        return AccessibleBusRole::Panel;
    if (role == AccessibleRole::Button)
        return AccessibleBusRole::PushButton;
    if (role == AccessibleRole::CheckBox)
        return AccessibleBusRole::CheckBox;
    if (role == AccessibleRole::RadioButton)
        return AccessibleBusRole::RadioButton;
    if (role == AccessibleRole::Slider)
        return AccessibleBusRole::Slider;
    if (role == AccessibleRole::StaticText)
        return AccessibleBusRole::Label;
    if (role == AccessibleRole::List)
        return AccessibleBusRole::List;
    if (role == AccessibleRole::PopUpButton)
        return AccessibleBusRole::ComboBox;
    return AccessibleBusRole::Unknown;
}

/// The view of a button's node (a plain or a toggle button); null for any other node.
AccessibleButtonControl* buttonControlOf(AccessibleNode& node)
{
    auto* button = dynamic_cast<AccessibleButton*>(&node);
    return button ? button->control() : nullptr;
}

bool hasValue(AccessibleNode& node)
{
    return dynamic_cast<AccessibleKnob*>(&node) || dynamic_cast<AccessibleSlider*>(&node);
}

bool readsAsText(AccessibleNode& node)
{
    return dynamic_cast<AccessibleStaticText*>(&node) || dynamic_cast<AccessibleEdit*>(&node)
        || dynamic_cast<AccessibleComboBox*>(&node);
}

bool hasSelection(AccessibleNode& node)
{
    return dynamic_cast<AccessibleListBox*>(&node) || dynamic_cast<AccessibleComboBoxPopup*>(&node)
        || dynamic_cast<AccessibleFileExplorer*>(&node);
}

bool isControl(AccessibleBusRole role)
{
    switch (role) {
    case AccessibleBusRole::PushButton:
    case AccessibleBusRole::ToggleButton:
    case AccessibleBusRole::CheckBox:
    case AccessibleBusRole::RadioButton:
    case AccessibleBusRole::Slider:
    case AccessibleBusRole::Dial:
    case AccessibleBusRole::ComboBox:
    case AccessibleBusRole::ListItem:
    case AccessibleBusRole::MenuItem:
    case AccessibleBusRole::PageTab:
        return true;
    default:
        return false;
    }
}

// A closed combo box still has its menu of choices below it, as a toolkit's does: the menu's key is the
// box's window with item -2, its items -3, -4 and so on.
constexpr int kClosedMenu = -2;
bool isClosedMenuPart(int item) { return item <= kClosedMenu; }
int closedMenuItemKey(std::size_t index) { return kClosedMenu - 1 - static_cast<int>(index); }
std::size_t closedMenuItemIndex(int item) { return static_cast<std::size_t>(kClosedMenu - 1 - item); }

// Every control's first action does what the Enter key does to it. The model gives buttons, boxes and
// items a press that does; a dial or a slider has only its steps, so it is given the key itself.
constexpr const char* kEnterActionName = "activate";
bool activatesByKey(AccessibleBusRole role)
{
    return role == AccessibleBusRole::Dial || role == AccessibleBusRole::Slider;
}

/// The Enter key to `window` as the frame hands a key to the control that has the keyboard.
void sendEnterKey(Window& window)
{
    Frame* frame = window.getFrame();
    if (!frame)
        return;
    frame->setFocusWindow(&window);
    if (frame->getFocusWindow() != &window)
        return;
    constexpr char kEnterCharacter = 3;
    frame->dispatchKeyEvent(Frame::KeyDown, VirtualKey::Enter, kEnterCharacter, 0, false);
    frame->dispatchKeyEvent(Frame::KeyUp, VirtualKey::Enter, kEnterCharacter, 0, false);
}

Platform::AccessibleBusExtents extentsOf(const Rect& rect)
{
    return {rect.left, rect.top, rect.right - rect.left + 1, rect.bottom - rect.top + 1};
}

} // namespace

// ---- looking ids up -----------------------------------------------------------------------------------

/// An id's view with its frame held, its tree, and its node (null for the view itself), for one question.
class AccessibleBusBridge::Resolved {
public:
    explicit Resolved(HVFrameView& v)
        : view(&v)
        , held(v.getFrame())
    {
        if (held.frame)
            server = dynamic_cast<AccessibilityServer*>(held.frame->getAccessibilityRoot());
    }

    /// Finds the node of `key`; false when its window or item is no longer in the tree.
    bool find(const Key& key)
    {
        item = key.item;
        if (!server)
            return false;
        if (!key.window)
            return true;
        for (AccessibleNode* top : server->getTopLevelNodes())
            if (AccessibleNode* found = top->findNodeForWindow(key.window)) {
                node = found;
                break;
            }
        if (!node || key.item < 0)
            return node != nullptr;
        const std::vector<AccessibleNode*> items = node->children();
        node = static_cast<std::size_t>(key.item) < items.size() ? items[static_cast<std::size_t>(key.item)] : nullptr;
        return node != nullptr;
    }

    /// The closed combo box whose menu, or one of its choices, the id stands for; null otherwise.
    AccessibleComboControl* closedMenuOf() const
    {
        auto* box = isClosedMenuPart(item) ? dynamic_cast<AccessibleComboBox*>(node) : nullptr;
        return box ? box->control() : nullptr;
    }

    HVFrameView* view;
    HeldFrame held;
    AccessibilityServer* server = nullptr;
    AccessibleNode* node = nullptr;
    int item = -1;
};

struct AccessibleBusBridge::Listening final : Trackable { };

AccessibleBusBridge::AccessibleBusBridge()
    : listening_(std::make_unique<Listening>())
{
    AccessibilityServer::notifications().connect(listening_.get(),
        [this](AccessibleNode* node, AccessibleNotification kind) { onNotification(node, static_cast<int>(kind)); });
    AccessibilityServer::treeDropped().connect(listening_.get(), [this] { scheduleChildCheck(); });
    AccessibilityServer::windowsChanged().connect(listening_.get(), [this](Window* window) { windowChanged(window); });
    bus_ = std::make_unique<Platform::AccessibilityBus>(Platform::RunLoop::shared(), *this, kApplicationName);
}

AccessibleBusBridge::~AccessibleBusBridge()
{
    *alive_ = false;
    for (const auto& [view, timer] : deactivations_)
        Platform::RunLoop::shared().cancelTimer(timer);
    for (const HeldKey& key : heldKeys_)
        Platform::RunLoop::shared().cancelTimer(key.timer);
    bus_.reset();
    listening_.reset();
}

AccessibleBusBridge* AccessibleBusBridge::current() { return bridge(); }

bool AccessibleBusBridge::holdKey(HVFrameView& view, const Platform::WindowEvent& key)
{
    HVFrameView* target = &view;
    return holdKey(
        view.weak_from_this(), [target](const Platform::WindowEvent& event) { target->handleKey(event); }, key);
}

bool AccessibleBusBridge::holdKey(std::weak_ptr<void> owner, std::function<void(const Platform::WindowEvent&)> deliver,
    const Platform::WindowEvent& key)
{
    AccessibleBusBridge* self = bridge();
    // Behind a held key, every key waits its turn, so that none overtakes another.
    if (!self || (!self->bus_->wantsKeys() && self->heldKeys_.empty()))
        return false;
    HeldKey held;
    held.number = self->nextKeyNumber_++;
    held.owner = std::move(owner);
    held.deliver = std::move(deliver);
    held.event = key;
    const std::uint64_t number = held.number;
    std::weak_ptr<bool> alive = self->alive_;
    // The bus gives up on an answer after its own timeout; this one also covers a connection that went.
    held.timer = Platform::RunLoop::shared().addTimer(kKeyHoldLimit, [self, alive, number] {
        if (!alive.expired())
            self->keyAnswered(number, false);
    });
    self->heldKeys_.push_back(std::move(held));
    if (!self->bus_->wantsKeys()) {
        self->keyAnswered(number, false);
        return true;
    }
    Platform::AccessibleBusKey offered;
    offered.pressed = key.type == Platform::WindowEvent::Type::KeyDown;
    offered.symbol = key.nativeSymbol;
    offered.code = key.nativeKey;
    offered.modifiers = key.nativeModifiers;
    offered.time = key.time;
    // A printable key is told by what it types, any other by its name, as a toolkit tells them.
    const bool printable = !key.text.empty() && static_cast<unsigned char>(key.text[0]) >= 0x20 && key.text != "\x7f";
    offered.typesText = printable;
    offered.text = printable ? key.text : key.nativeSymbolName;
    // X names two keys by their old names; readers know them by the ones a toolkit gives.
    if (offered.text == "Prior")
        offered.text = "Page_Up";
    else if (offered.text == "Next")
        offered.text = "Page_Down";
    self->bus_->offerKey(offered, [self, alive, number](bool consumed) {
        if (!alive.expired())
            self->keyAnswered(number, consumed);
    });
    return true;
}

void AccessibleBusBridge::keyAnswered(std::uint64_t number, bool consumed)
{
    for (HeldKey& key : heldKeys_)
        if (key.number == number && !key.answered) {
            key.answered = true;
            key.consumed = consumed;
            Platform::RunLoop::shared().cancelTimer(key.timer);
        }
    // Handled in the order they came; a handler may hold a key of its own, or end the bridge.
    std::weak_ptr<bool> alive = alive_;
    while (!alive.expired() && !heldKeys_.empty() && heldKeys_.front().answered) {
        HeldKey key = std::move(heldKeys_.front());
        heldKeys_.pop_front();
        if (key.consumed)
            continue;
        if (const std::shared_ptr<void> owner = key.owner.lock(); owner && key.deliver)
            key.deliver(key.event);
    }
}

Platform::AccessibilityBus::Status AccessibleBusBridge::status() const { return bus_->status(); }

void AccessibleBusBridge::viewChanged(HVFrameView& view, bool open)
{
    if (open) {
        if (!bridge()) {
            ownedBridge() = std::make_unique<AccessibleBusBridge>();
            bridge() = ownedBridge().get();
        }
        auto& views = bridge()->views_;
        if (std::find(views.begin(), views.end(), &view) == views.end())
            views.push_back(&view);
        bridge()->scheduleChildCheck();
        return;
    }
    AccessibleBusBridge* self = bridge();
    if (!self)
        return;
    self->forgetView(view);
    if (!self->views_.empty())
        return;
    // Gone a turn later: the last view may close inside one of the bus's own requests.
    Platform::RunLoop::shared().post([] {
        if (bridge() && bridge()->views_.empty()) {
            bridge() = nullptr;
            ownedBridge().reset();
        }
    });
}

void AccessibleBusBridge::viewActivated(HVFrameView& view, bool active)
{
    AccessibleBusBridge* self = bridge();
    if (self && view.isPopup() && isAccessibleView(view)) {
        // An open list takes the keyboard from its window, which stays the active one to a reader, as a
        // toolkit's menus leave theirs. Once the list lets go, the windows are looked at again a moment later.
        if (active) {
            self->activePopups_.insert(&view);
            return;
        }
        if (self->activePopups_.erase(&view))
            self->popupLetGo();
        return;
    }
    if (!self || !self->isWindowView(view))
        return;
    if (active)
        self->activeViews_.insert(&view);
    else
        self->activeViews_.erase(&view);
    self->reportedStates_.erase(self->idFor(Key{&view, nullptr, -1}));
    if (active) {
        if (auto pending = self->deactivations_.find(&view); pending != self->deactivations_.end()) {
            Platform::RunLoop::shared().cancelTimer(pending->second);
            self->deactivations_.erase(pending);
        }
        self->announceActivation(view);
        return;
    }
    // A click into a window that sits inside another often goes by way of the outer one: the window
    // manager hands the outer window the keyboard and the press takes it back. Leaving is told only once
    // it has lasted a moment, so that a click does not read as leaving the window and coming back.
    if (self->deactivations_.count(&view))
        return;
    std::weak_ptr<bool> alive = self->alive_;
    const HVFrameView* left = &view;
    self->deactivations_[left] = Platform::RunLoop::shared().addTimer(kDeactivationDelay, [self, alive, left] {
        if (alive.expired())
            return;
        self->deactivations_.erase(left);
        for (HVFrameView* open : self->views_)
            if (open == left)
                self->announceActivation(*open);
    });
}

void AccessibleBusBridge::popupLetGo()
{
    std::weak_ptr<bool> alive = alive_;
    Platform::RunLoop::shared().addTimer(kDeactivationDelay, [this, alive] {
        if (alive.expired())
            return;
        for (HVFrameView* open : views_) {
            if (!isWindowView(*open) || deactivations_.count(open))
                continue;
            const bool kept = announcedActive_.count(open) != 0;
            announceActivation(*open);
            // The keyboard is back from the list: on the box, or wherever the choice put it.
            if (kept && announcedActive_.count(open))
                announceFocusIn(*open);
        }
    });
}

void AccessibleBusBridge::announceActivation(HVFrameView& view)
{
    const bool active
        = !boxIsOpen() && (activeViews_.count(&view) != 0 || (!activePopups_.empty() && announcedActive_.count(&view)));
    if (active == (announcedActive_.count(&view) != 0))
        return;
    if (active)
        announcedActive_.insert(&view);
    else
        announcedActive_.erase(&view);
    bus_->windowActivated(idFor(Key{&view, nullptr, -1}), active);
    if (active)
        announceFocusIn(view);
}

void AccessibleBusBridge::registered()
{
    std::weak_ptr<bool> alive = alive_;
    // A window that became active before the desktop knew us is told again, with its focus.
    Platform::RunLoop::shared().post([this, alive] {
        if (alive.expired())
            return;
        announcedActive_.clear();
        for (HVFrameView* view : views_)
            announceActivation(*view);
    });
}

void AccessibleBusBridge::announceFocusIn(HVFrameView& view)
{
    if (bus_->status() != Platform::AccessibilityBus::Status::Registered)
        return;
    Resolved shown(view);
    if (!shown.server)
        return;
    AccessibleNode* focused = nullptr;
    AccessibleNode* firstControl = nullptr;
    AccessibleNode* firstList = nullptr;
    std::vector<AccessibleNode*> pending = shown.server->getTopLevelNodes();
    std::reverse(pending.begin(), pending.end());
    while (!pending.empty() && !focused) {
        AccessibleNode* node = pending.back();
        pending.pop_back();
        // What is not on the screen (another page's controls) is no place to land.
        if (!node->uiwindow() || itemIndexOf(node) >= 0 || !node->uiwindow()->isVisibleWithin(nullptr))
            continue;
        std::vector<AccessibleNode*> below = node->children();
        pending.insert(pending.end(), below.rbegin(), below.rend());
        if (node->isIgnored())
            continue;
        const AccessibleBusRole role = roleOf(*node);
        if (isOn(node->attributeValue(String(A::Focused))) && (isControl(role) || role == AccessibleBusRole::List))
            focused = node;
        const AccessibleValue enabled = node->attributeValue(String(A::Enabled));
        const bool usable = !std::holds_alternative<bool>(enabled) || std::get<bool>(enabled);
        // A control that only takes the keyboard: giving it to a button or a page tab may press it.
        const bool plays = role == AccessibleBusRole::Dial || role == AccessibleBusRole::Slider
            || role == AccessibleBusRole::ComboBox || role == AccessibleBusRole::CheckBox;
        if (usable && !firstControl && plays)
            firstControl = node;
        if (usable && !firstList && role == AccessibleBusRole::List && !node->children().empty())
            firstList = node;
    }
    if (focused) {
        moveFocusTo(idFor(view, focused));
        return;
    }
    // A list is what a window with one is for (the preset browser); else the first control in order.
    if (AccessibleNode* target = firstList ? firstList : firstControl)
        target->setAttributeValue(String(A::Focused), AccessibleValue(true)); // announced as the model posts it
}

void AccessibleBusBridge::forgetView(const HVFrameView& view)
{
    views_.erase(std::remove(views_.begin(), views_.end(), &view), views_.end());
    activeViews_.erase(&view);
    if (activePopups_.erase(&view))
        popupLetGo(); // a list that closed while it had the keyboard hears no focus leave
    announcedActive_.erase(&view);
    if (auto pending = deactivations_.find(&view); pending != deactivations_.end()) {
        Platform::RunLoop::shared().cancelTimer(pending->second);
        deactivations_.erase(pending);
    }
    for (auto it = ids_.begin(); it != ids_.end();) {
        if (it->first.view == &view) {
            keys_.erase(it->second);
            reportedStates_.erase(it->second);
            reportedNames_.erase(it->second);
            reportedValues_.erase(it->second);
            reportedTexts_.erase(it->second);
            if (focused_ == it->second)
                focused_ = 0;
            it = ids_.erase(it);
        } else {
            ++it;
        }
    }
    scheduleChildCheck();
}

AccessibleBusBridge::Id AccessibleBusBridge::idFor(const Key& key)
{
    if (auto found = ids_.find(key); found != ids_.end())
        return found->second;
    const Id id = nextId_++;
    ids_[key] = id;
    keys_[id] = key;
    return id;
}

AccessibleBusBridge::Id AccessibleBusBridge::idFor(HVFrameView& view, AccessibleNode* node)
{
    if (!node)
        return idFor(Key{&view, nullptr, -1});
    return idFor(Key{&view, node->uiwindow(), itemIndexOf(node)});
}

std::optional<AccessibleBusBridge::Key> AccessibleBusBridge::keyOf(Id id) const
{
    const auto found = keys_.find(id);
    if (found == keys_.end())
        return std::nullopt;
    return found->second;
}

bool AccessibleBusBridge::isAccessibleView(const HVFrameView& view)
{
    // A host window may keep clients away from its view (a tool tip's does).
    HVFrameViewDelegate* delegate = view.getDelegate();
    HostWindowBase* host = delegate ? delegate->getHostWindow() : nullptr;
    return delegate && (!host || host->isAccessible());
}

bool AccessibleBusBridge::isWindowView(const HVFrameView& view) const
{
    return !view.isPopup() && isAccessibleView(view);
}

namespace {

/// The open list within a popup's tree (it sits inside the popup's scroll view).
AccessibleComboBoxPopup* findPopupNode(const std::vector<AccessibleNode*>& nodes)
{
    for (AccessibleNode* node : nodes) {
        if (auto* popup = dynamic_cast<AccessibleComboBoxPopup*>(node))
            return popup;
        if (AccessibleComboBoxPopup* below = findPopupNode(node->children()))
            return below;
    }
    return nullptr;
}

} // namespace

HVFrameView* AccessibleBusBridge::popupOf(const Window* comboWindow)
{
    for (HVFrameView* view : views_) {
        if (!view->isPopup() || view->isHidden() || !isAccessibleView(*view))
            continue;
        Resolved shown(*view);
        if (!shown.server)
            continue;
        AccessibleComboBoxPopup* popup = findPopupNode(shown.server->getTopLevelNodes());
        if (popup && popup->control() && popup->control()->comboWindow() == comboWindow)
            return view;
    }
    return nullptr;
}

std::unique_ptr<AccessibleBusBridge::Resolved> AccessibleBusBridge::resolve(Id id)
{
    const std::optional<Key> key = keyOf(id);
    if (!key)
        return nullptr;
    const auto view = std::find(views_.begin(), views_.end(), key->view);
    if (view == views_.end())
        return nullptr;
    auto resolved = std::make_unique<Resolved>(**view);
    return resolved->find(*key) ? std::move(resolved) : nullptr;
}

// ---- the tree as the bus asks for it ------------------------------------------------------------------

std::vector<AccessibleBusBridge::Id> AccessibleBusBridge::windows()
{
    std::vector<Id> list;
    for (HVFrameView* view : views_)
        if (isWindowView(*view))
            list.push_back(idFor(Key{view, nullptr, -1}));
    for (AccessiblePanel* panel : panels_)
        if (panel->panelKind() == AccessiblePanel::Kind::Box)
            list.push_back(idFor(Key{nullptr, nullptr, -1, panel}));
    // Only the first answer is noted: a client asking while a window opens must not take the place of the
    // announcement that every other client waits for.
    reportedChildren_.try_emplace(0, list);
    return list;
}

bool AccessibleBusBridge::describe(Id id, Platform::AccessibleBusObject& out)
{
    int part = -1;
    if (AccessiblePanel* panel = panelOf(id, &part))
        return describePanel(*panel, part, id, out);
    const std::unique_ptr<Resolved> resolved = resolve(id);
    if (!resolved)
        return false;
    using Platform::AccessibleBusStates;
    auto bit = [](AccessibleBusState state) { return accessibleBusStateBit(state); };
    if (!resolved->node) {
        out.role = AccessibleBusRole::Frame;
        HostWindowBase* host = resolved->view->getDelegate() ? resolved->view->getDelegate()->getHostWindow() : nullptr;
        const String title = host ? host->getTitle() : String();
        out.name = title.IsEmpty() ? std::string(kApplicationName) : title.ToStdString();
        out.states = bit(AccessibleBusState::Enabled) | bit(AccessibleBusState::Sensitive);
        if (!resolved->view->isHidden())
            out.states |= bit(AccessibleBusState::Visible) | bit(AccessibleBusState::Showing);
        // As told: a window whose open list has the keyboard is still the active one.
        if (announcedActive_.count(resolved->view))
            out.states |= bit(AccessibleBusState::Active);
        out.interfaces = Component;
        return true;
    }
    if (AccessibleComboControl* combo = resolved->closedMenuOf()) {
        out.states = bit(AccessibleBusState::Enabled) | bit(AccessibleBusState::Sensitive);
        out.interfaces = Component;
        if (resolved->item == kClosedMenu) {
            out.role = AccessibleBusRole::Menu;
            out.interfaces |= Selection;
        } else {
            const std::size_t index = closedMenuItemIndex(resolved->item);
            if (index >= combo->itemCount())
                return false;
            out.role = AccessibleBusRole::MenuItem;
            out.name = combo->itemText(static_cast<unsigned>(index)).ToStdString();
            // Visible but not showing, as a closed menu's items are.
            out.states |= bit(AccessibleBusState::Selectable) | bit(AccessibleBusState::Visible);
            const checked_value<unsigned> chosen = combo->selectedIndex();
            if (chosen.m_bValid && chosen.m_val == index)
                out.states |= bit(AccessibleBusState::Selected);
        }
        reportedStates_.try_emplace(id, out.states);
        reportedNames_.try_emplace(id, out.name);
        return true;
    }
    AccessibleNode& node = *resolved->node;
    out.role = roleOf(node);
    // A button whose value is a number switches something on and off (an effect's switch): it reads as one.
    if (out.role == AccessibleBusRole::PushButton) {
        const AccessibleValue switched = node.attributeValue(String(A::Value));
        if (!std::holds_alternative<bool>(switched) && number(switched))
            out.role = AccessibleBusRole::ToggleButton;
    }
    // A button that stays down shows a setting, on or off; one of a group's choices is a radio button.
    if (AccessibleButtonControl* button = buttonControlOf(node)) {
        if (!button->choiceGroup().empty())
            out.role = AccessibleBusRole::RadioButton;
        else if (out.role == AccessibleBusRole::PushButton && button->latches())
            out.role = AccessibleBusRole::ToggleButton;
    }
    // The spoken title: a control's own caption or label where it has one, else the window's title.
    std::string name = textOf(node.attributeValue(String(A::Title)));
    if (out.role == AccessibleBusRole::Label)
        name = textOf(node.attributeValue(String(A::Value)));
    if (name.empty())
        name = textOf(node.attributeValue(String(A::Description)));
    out.name = name;
    out.description = textOf(node.attributeValue(String(A::Help)));

    AccessibleBusStates states = 0;
    const AccessibleValue enabled = node.attributeValue(String(A::Enabled));
    if (!std::holds_alternative<bool>(enabled) || std::get<bool>(enabled))
        states |= bit(AccessibleBusState::Enabled) | bit(AccessibleBusState::Sensitive);
    if (!node.isIgnored() || dynamic_cast<AccessibleComboBoxPopup*>(&node))
        states |= bit(AccessibleBusState::Visible) | bit(AccessibleBusState::Showing);
    if (isControl(out.role))
        states |= bit(AccessibleBusState::Focusable);
    // A list's items share its window, so its focus is the list's, not theirs.
    const bool sharesWindow = itemIndexOf(&node) >= 0;
    if (!sharesWindow && isOn(node.attributeValue(String(A::Focused))))
        states |= bit(AccessibleBusState::Focused);
    const std::string orientation = textOf(node.attributeValue(String(A::Orientation)));
    if (orientation == AccessibleOrientation::Horizontal)
        states |= bit(AccessibleBusState::Horizontal);
    else if (orientation == AccessibleOrientation::Vertical)
        states |= bit(AccessibleBusState::Vertical);
    // The row or menu item that the keys stand on has the focus within its list.
    if (auto* popupItem = dynamic_cast<AccessibleComboBoxPopupItem*>(&node); popupItem && popupItem->isHighlighted())
        states |= bit(AccessibleBusState::Focused);
    if (dynamic_cast<AccessibleFileExplorerRow*>(&node) && isOn(node.attributeValue(String(A::Selected)))
        && node.parent() && isOn(node.parent()->attributeValue(String(A::Focused))))
        states |= bit(AccessibleBusState::Focused);
    switch (out.role) {
    case AccessibleBusRole::ToggleButton:
    case AccessibleBusRole::CheckBox:
    case AccessibleBusRole::RadioButton:
        states |= bit(AccessibleBusState::Checkable);
        if (isOn(node.attributeValue(String(A::Value))))
            states |= bit(AccessibleBusState::Checked);
        break;
    case AccessibleBusRole::PushButton:
        // A plain button's value is whether it is held down; an edit field's is its text.
        if (const AccessibleValue pressed = node.attributeValue(String(A::Value));
            std::get_if<bool>(&pressed) && isOn(pressed))
            states |= bit(AccessibleBusState::Pressed);
        break;
    case AccessibleBusRole::MenuItem:
        // While the keys move in the open list, the item they stand on is the one that Return would choose.
        if (auto* item = dynamic_cast<AccessibleComboBoxPopupItem*>(&node)) {
            auto* menu = node.parent();
            bool highlight = false;
            if (menu)
                for (AccessibleNode* sibling : menu->children())
                    if (auto* other = dynamic_cast<AccessibleComboBoxPopupItem*>(sibling);
                        other && other->isHighlighted())
                        highlight = true;
            states |= bit(AccessibleBusState::Selectable);
            if (highlight ? item->isHighlighted() : isOn(node.attributeValue(String(A::Selected))))
                states |= bit(AccessibleBusState::Selected);
            break;
        }
        [[fallthrough]];
    case AccessibleBusRole::ListItem:
    case AccessibleBusRole::PageTab:
        states |= bit(AccessibleBusState::Selectable);
        if (isOn(node.attributeValue(String(sharesWindow ? A::Selected : A::Value))))
            states |= bit(AccessibleBusState::Selected);
        break;
    case AccessibleBusRole::ComboBox:
        states |= bit(AccessibleBusState::Expandable);
        if (node.uiwindow() && popupOf(node.uiwindow()))
            states |= bit(AccessibleBusState::Expanded);
        break;
    default:
        break;
    }
    // Under an open box or field, the window's own control has not got the keyboard, as a toolkit's
    // window under its dialog tells: else a look at its states tells it focused again after the panel's
    // part, and a reader goes back to it from the panel.
    if (panelHasKeyboardOf(*resolved->view))
        states &= ~bit(AccessibleBusState::Focused);
    out.states = states;
    // What a client first saw is what later changes are told against.
    reportedStates_.try_emplace(id, states);
    reportedNames_.try_emplace(id, out.name);
    if (out.role == AccessibleBusRole::ComboBox)
        reportedTexts_.try_emplace(id, textOf(node.attributeValue(String(A::Value))));

    out.interfaces = Component;
    if (!node.actionNames().empty())
        out.interfaces |= Action;
    if (hasValue(node))
        out.interfaces |= Platform::AccessibleBusInterface::Value;
    if (readsAsText(node))
        out.interfaces |= Text;
    if (hasSelection(node) || out.role == AccessibleBusRole::ComboBox)
        out.interfaces |= Selection;
    if (hasValue(node) && !reportedValues_.count(id)) {
        const Platform::AccessibleBusValue now = value(id);
        reportedValues_.try_emplace(id, now.current, now.text);
    }
    return true;
}

AccessibleBusBridge::Id AccessibleBusBridge::parent(Id id)
{
    int part = -1;
    if (AccessiblePanel* panel = panelOf(id, &part)) {
        if (part >= 0)
            return idFor(Key{nullptr, nullptr, -1, panel});
        HVFrameView* host = panel->panelHostView() ? HVFrameView::fromNativeView(panel->panelHostView()) : nullptr;
        return host ? idFor(Key{host, nullptr, -1}) : 0;
    }
    const std::unique_ptr<Resolved> resolved = resolve(id);
    if (!resolved)
        return 0;
    AccessibleNode* node = resolved->node;
    if (!node)
        return 0;
    if (resolved->closedMenuOf())
        return idFor(Key{resolved->view, node->uiwindow(), resolved->item == kClosedMenu ? -1 : kClosedMenu});
    if (itemIndexOf(node) >= 0)
        return idFor(*resolved->view, node->parent());
    if (auto* popup = dynamic_cast<AccessibleComboBoxPopup*>(node)) {
        // The list stands under its box, which lives in another view.
        Window* combo = popup->control() ? popup->control()->comboWindow() : nullptr;
        Frame* frame = combo ? combo->getFrame() : nullptr;
        HVFrameView* comboView = frame ? HVFrameView::fromNativeView(frame->getNativeView()) : nullptr;
        return comboView ? idFor(Key{comboView, combo, -1}) : 0;
    }
    return idFor(*resolved->view, AccessibleNode::unignoredAncestor(node->parent()));
}

std::vector<AccessibleBusBridge::Id> AccessibleBusBridge::children(Id id)
{
    int part = -1;
    if (AccessiblePanel* panel = panelOf(id, &part)) {
        std::vector<Id> list;
        if (part < 0)
            for (std::size_t index = 0; index < panel->panelParts().size(); ++index)
                list.push_back(idFor(Key{nullptr, nullptr, static_cast<int>(index), panel}));
        reportedChildren_.try_emplace(id, list);
        return list;
    }
    const std::unique_ptr<Resolved> resolved = resolve(id);
    if (!resolved)
        return {};
    if (AccessibleComboControl* combo = resolved->closedMenuOf()) {
        std::vector<Id> list;
        if (resolved->item == kClosedMenu)
            for (unsigned index = 0; index < combo->itemCount(); ++index)
                list.push_back(idFor(Key{resolved->view, resolved->node->uiwindow(), closedMenuItemKey(index)}));
        return list;
    }
    std::vector<AccessibleNode*> nodes;
    HVFrameView* nodesView = resolved->view;
    if (!resolved->node) {
        nodes = resolved->view->accessibilityChildren();
    } else if (dynamic_cast<AccessibleComboBox*>(resolved->node)) {
        if (HVFrameView* popupView = popupOf(resolved->node->uiwindow())) {
            Resolved popup(*popupView);
            if (AccessibleComboBoxPopup* list = findPopupNode(popup.server->getTopLevelNodes()))
                nodes.push_back(list);
            nodesView = popupView;
        } else {
            const std::vector<Id> closed{idFor(Key{resolved->view, resolved->node->uiwindow(), kClosedMenu})};
            reportedChildren_.try_emplace(id, closed);
            return closed;
        }
    } else if (dynamic_cast<AccessibleComboBoxPopup*>(resolved->node)) {
        nodes = resolved->node->children();
    } else {
        nodes = AccessibleNode::unignoredChildren(resolved->node->children());
    }
    std::vector<Id> list;
    list.reserve(nodes.size());
    for (AccessibleNode* node : nodes)
        if (node->uiwindow())
            list.push_back(idFor(*nodesView, node));
    // A field edited in place stands in its window, after what the window shows.
    if (!resolved->node)
        for (Id field : fieldsIn(*resolved->view))
            list.push_back(field);
    reportedChildren_.try_emplace(id, list);
    return list;
}

Platform::AccessibleBusExtents AccessibleBusBridge::extents(Id id)
{
    int part = -1;
    if (AccessiblePanel* panel = panelOf(id, &part)) {
        if (part < 0)
            return extentsOf(panel->panelScreenRect());
        const std::vector<AccessiblePanel::Part> parts = panel->panelParts();
        return static_cast<std::size_t>(part) < parts.size()
            ? extentsOf(parts[static_cast<std::size_t>(part)].screenRect)
            : Platform::AccessibleBusExtents{};
    }
    const std::unique_ptr<Resolved> resolved = resolve(id);
    if (!resolved)
        return {};
    if (!resolved->node) {
        if (!resolved->held.frame)
            return {};
        const Point origin = resolved->held.frame->getScreenOrigin();
        const Size size = resolved->held.frame->getSize();
        return {origin.x, origin.y, size.width, size.height};
    }
    if (auto* item = dynamic_cast<AccessibleComboBoxPopupItem*>(resolved->node))
        return extentsOf(item->itemScreenRect());
    return extentsOf(resolved->node->screenRect());
}

AccessibleBusBridge::Id AccessibleBusBridge::objectAt(Id id, std::int32_t x, std::int32_t y)
{
    if (AccessiblePanel* panel = panelOf(id)) {
        for (Id child : children(id)) {
            const Platform::AccessibleBusExtents e = extents(child);
            if (x >= e.x && y >= e.y && x < e.x + e.width && y < e.y + e.height)
                return child;
        }
        (void)panel;
        return id;
    }
    const std::unique_ptr<Resolved> resolved = resolve(id);
    if (!resolved)
        return id;
    AccessibleNode* hit
        = resolved->node ? resolved->node->hitTest(Point(x, y)) : resolved->view->accessibilityHitTest(Point(x, y));
    if (hit && hit->isIgnored() && !dynamic_cast<AccessibleComboBoxPopup*>(hit))
        hit = AccessibleNode::unignoredAncestor(hit);
    return hit ? idFor(*resolved->view, hit) : id;
}

bool AccessibleBusBridge::grabFocus(Id id)
{
    // A panel keeps the keyboard on what it gave it to.
    if (panelOf(id))
        return id == focused_;
    const std::unique_ptr<Resolved> resolved = resolve(id);
    if (!resolved || !resolved->node)
        return false;
    resolved->node->setAttributeValue(String(A::Focused), AccessibleValue(true));
    return isOn(resolved->node->attributeValue(String(A::Focused)));
}

std::vector<std::string> AccessibleBusBridge::actionNames(Id id)
{
    int part = -1;
    if (AccessiblePanel* panel = panelOf(id, &part)) {
        Platform::AccessibleBusObject object;
        if (part >= 0 && describe(id, object) && object.role == AccessibleBusRole::PushButton)
            return {"click"};
        (void)panel;
        return {};
    }
    const std::unique_ptr<Resolved> resolved = resolve(id);
    if (!resolved)
        return {};
    std::vector<std::string> names;
    if (resolved->node && !resolved->closedMenuOf()) {
        if (activatesByKey(roleOf(*resolved->node)))
            names.emplace_back(kEnterActionName);
        for (const String& name : resolved->node->actionNames())
            names.push_back(actionName(name));
    }
    return names;
}

bool AccessibleBusBridge::doAction(Id id, std::size_t index)
{
    int part = -1;
    if (AccessiblePanel* panel = panelOf(id, &part)) {
        if (part < 0 || index >= actionNames(id).size())
            return false;
        panel->activatePart(static_cast<std::size_t>(part));
        return true;
    }
    // What the action changes of the node's own states (a check box's check) is announced from here.
    Platform::AccessibleBusObject before;
    std::optional<double> valueBefore;
    if (describe(id, before)) {
        reportedStates_[id] = before.states;
        reportedNames_[id] = before.name;
        // A knob's step actions move its value, which only a change through the bus announces otherwise.
        if (before.interfaces & Platform::AccessibleBusInterface::Value)
            valueBefore = value(id).current;
    }
    {
        const std::unique_ptr<Resolved> resolved = resolve(id);
        if (!resolved || !resolved->node)
            return false;
        if (resolved->closedMenuOf())
            return false;
        const bool byKey = activatesByKey(roleOf(*resolved->node));
        if (byKey && index == 0) {
            if (Window* window = resolved->node->uiwindow())
                sendEnterKey(*window);
        } else {
            const std::vector<String> names = resolved->node->actionNames();
            const std::size_t modelIndex = byKey ? index - 1 : index;
            if (modelIndex >= names.size())
                return false;
            resolved->node->performAction(names[modelIndex]);
        }
    }
    if (valueBefore && value(id).current != *valueBefore)
        announceValue(id);
    // Through the tree, it may also have changed other nodes' children (a list that opened).
    announceChanges(id);
    scheduleChildCheck();
    return true;
}

std::vector<std::pair<Platform::AccessibleBusRelation, std::vector<AccessibleBusBridge::Id>>>
AccessibleBusBridge::relations(Id id)
{
    std::vector<Window*> group;
    HVFrameView* view = nullptr;
    {
        const std::unique_ptr<Resolved> resolved = resolve(id);
        AccessibleButtonControl* button
            = resolved && resolved->node && resolved->item == -1 ? buttonControlOf(*resolved->node) : nullptr;
        if (!button)
            return {};
        group = button->choiceGroup();
        view = resolved->view;
    }
    std::vector<Id> members;
    for (Window* member : group) {
        const Id memberId = idFor(Key{view, member, -1});
        if (resolve(memberId))
            members.push_back(memberId);
    }
    if (members.empty())
        return {};
    return {{Platform::AccessibleBusRelation::MemberOf, members}};
}

Platform::AccessibleBusValue AccessibleBusBridge::value(Id id)
{
    const std::unique_ptr<Resolved> resolved = resolve(id);
    if (!resolved)
        return {};
    Platform::AccessibleBusValue out;
    if (!resolved->node)
        return out;
    AccessibleNode& node = *resolved->node;
    out.current = number(node.attributeValue(String(A::Value))).value_or(0.0);
    out.minimum = number(node.attributeValue(String(A::MinValue))).value_or(0.0);
    out.maximum = number(node.attributeValue(String(A::MaxValue))).value_or(0.0);
    if (dynamic_cast<AccessibleKnob*>(&node))
        out.increment = std::floor((out.maximum - out.minimum) / kStepsPerRange);
    else if (dynamic_cast<AccessibleSliderGroup*>(&node))
        out.increment = (out.maximum - out.minimum) / kStepsPerRange;
    else
        out.increment = 1.0;
    out.text = textOf(node.attributeValue(String(A::ValueDescription)));
    if (out.text.empty()) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%g", out.current);
        out.text = buffer;
    }
    return out;
}

void AccessibleBusBridge::setValue(Id id, double newValue)
{
    {
        const std::unique_ptr<Resolved> resolved = resolve(id);
        if (!resolved || !resolved->node || std::isnan(newValue))
            return;
        AccessibleNode& node = *resolved->node;
        const double low = number(node.attributeValue(String(A::MinValue))).value_or(newValue);
        const double high = number(node.attributeValue(String(A::MaxValue))).value_or(newValue);
        if (high >= low)
            newValue = std::clamp(newValue, low, high);
        // Knobs and plain sliders take whole positions; the text goes the way a typed value goes.
        if (!dynamic_cast<AccessibleSliderGroup*>(&node))
            newValue = std::round(newValue);
        char buffer[48];
        std::snprintf(buffer, sizeof buffer, "%.9g", newValue);
        node.setAttributeValue(String(A::Value), AccessibleValue(String(buffer)));
    }
    announceValue(id);
}

std::string AccessibleBusBridge::text(Id id)
{
    int part = -1;
    if (AccessiblePanel* panel = panelOf(id, &part)) {
        if (part < 0)
            return panel->panelText();
        const std::vector<AccessiblePanel::Part> parts = panel->panelParts();
        return static_cast<std::size_t>(part) < parts.size() ? parts[static_cast<std::size_t>(part)].name
                                                             : std::string();
    }
    const std::unique_ptr<Resolved> resolved = resolve(id);
    if (!resolved)
        return {};
    return resolved->node ? textOf(resolved->node->attributeValue(String(A::Value))) : std::string();
}

Platform::AccessibleBusTextRange AccessibleBusBridge::textSelection(Id id)
{
    int part = -1;
    AccessiblePanel* panel = panelOf(id, &part);
    return panel && part < 0 ? panel->panelSelection() : Platform::AccessibleBusTextRange{};
}

std::vector<std::size_t> AccessibleBusBridge::selectedChildren(Id id)
{
    const std::vector<Id> all = children(id);
    // A combo box's one child, its menu, is what it has selected; the menu has the choice.
    Platform::AccessibleBusObject object;
    if (describe(id, object) && object.role == AccessibleBusRole::ComboBox)
        return all.empty() ? std::vector<std::size_t>{} : std::vector<std::size_t>{0};
    std::vector<std::size_t> selected;
    const auto selectedState = accessibleBusStateBit(AccessibleBusState::Selected);
    for (std::size_t index = 0; index < all.size(); ++index) {
        Platform::AccessibleBusObject child;
        if (describe(all[index], child) && (child.states & selectedState))
            selected.push_back(index);
    }
    return selected;
}

bool AccessibleBusBridge::selectChild(Id id, std::size_t index)
{
    const std::vector<Id> all = children(id);
    if (index >= all.size())
        return false;
    const Id child = all[index];
    {
        const std::unique_ptr<Resolved> resolved = resolve(child);
        if (!resolved || !resolved->node)
            return false;
        if (AccessibleComboControl* combo = resolved->closedMenuOf())
            combo->choose(static_cast<unsigned>(closedMenuItemIndex(resolved->item)));
        else if (dynamic_cast<AccessibleComboBoxPopupItem*>(resolved->node)
            || dynamic_cast<AccessibleFileExplorerRow*>(resolved->node))
            resolved->node->performAction(String(AccessibleAction::Press));
        else
            resolved->node->setAttributeValue(String(A::Focused), AccessibleValue(true));
    }
    bus_->selectionChanged(id);
    scheduleChildCheck();
    return true;
}

// ---- events -------------------------------------------------------------------------------------------

void AccessibleBusBridge::onNotification(AccessibleNode* node, int kind)
{
    if (!node || !node->uiwindow())
        return;
    Frame* frame = node->uiwindow()->getFrame();
    HVFrameView* view = frame ? HVFrameView::fromNativeView(frame->getNativeView()) : nullptr;
    if (!view || std::find(views_.begin(), views_.end(), view) == views_.end())
        return;
    const Id id = idFor(*view, node);
    if (static_cast<AccessibleNotification>(kind) == AccessibleNotification::FocusedElementChanged) {
        // Recorded as reported, so that a later look at the states does not announce the focus again.
        const auto focusedBit = accessibleBusStateBit(AccessibleBusState::Focused);
        if (focused_ != 0 && focused_ != id) {
            bus_->stateChanged(focused_, AccessibleBusState::Focused, false);
            if (auto found = reportedStates_.find(focused_); found != reportedStates_.end())
                found->second &= ~focusedBit;
        }
        focused_ = id;
        bus_->focusChanged(id);
        if (auto found = reportedStates_.find(id); found != reportedStates_.end())
            found->second |= focusedBit;
        return;
    }
    bus_->valueChanged(id);
    announceChanges(id);
}

void AccessibleBusBridge::announceValue(Id id)
{
    const Platform::AccessibleBusValue now = value(id);
    reportedValues_[id] = {now.current, now.text};
    bus_->valueChanged(id);
}

void AccessibleBusBridge::announceChanges(Id id)
{
    Platform::AccessibleBusObject object;
    if (!describe(id, object))
        return;
    const auto focusedBit = accessibleBusStateBit(AccessibleBusState::Focused);
    const std::optional<Key> key = keyOf(id);
    const bool item = key && key->item >= 0;
    const auto found = reportedStates_.find(id);
    if (found != reportedStates_.end()) {
        Platform::AccessibleBusStates changed = found->second ^ object.states;
        // An item that gains the focus is told as a focus move, below.
        if (item && (object.states & focusedBit))
            changed &= ~focusedBit;
        // A reader follows a menu item's selection: a closed box's menu follows a choice set from elsewhere
        // (a preset, automation) without a word, so that the reader stays where it is.
        if (key && isClosedMenuPart(key->item) && focused_ != idFor(Key{key->view, key->window, -1}))
            changed = 0;
        for (std::uint32_t state = 0; state < 64; ++state)
            if ((changed >> state) & 1u)
                bus_->stateChanged(id, static_cast<AccessibleBusState>(state), ((object.states >> state) & 1u) != 0);
    }
    reportedStates_[id] = object.states;
    // The keys moved to another row or menu item: a focus move to a reader, as in any toolkit's lists.
    if (item && (object.states & focusedBit) && focused_ != id) {
        if (focused_ != 0) {
            bus_->stateChanged(focused_, AccessibleBusState::Focused, false);
            if (auto old = reportedStates_.find(focused_); old != reportedStates_.end())
                old->second &= ~focusedBit;
        }
        focused_ = id;
        bus_->focusChanged(id);
    }
    if (object.interfaces & Platform::AccessibleBusInterface::Value) {
        const Platform::AccessibleBusValue now = value(id);
        const std::pair<double, std::string> seen{now.current, now.text};
        if (auto [told, fresh] = reportedValues_.try_emplace(id, seen); !fresh && told->second != seen) {
            told->second = seen;
            bus_->valueChanged(id);
        }
    }
    if (std::string& name = reportedNames_[id]; name != object.name) {
        name = object.name;
        bus_->nameChanged(id, name);
    }
    if (object.role == AccessibleBusRole::ComboBox)
        announceChoice(id);
}

void AccessibleBusBridge::announceChoice(Id id)
{
    const std::string now = text(id);
    auto [told, fresh] = reportedTexts_.try_emplace(id, now);
    if (fresh || told->second == now)
        return;
    const std::string old = std::exchange(told->second, now);
    // Only the box that has the focus tells its new choice: one set from elsewhere (a preset, automation)
    // leaves a reader where it is.
    if (focused_ != id)
        return;
    // Its text is replaced, and its selection moves, as a toolkit's closed box tells it: a reader follows the
    // box's selection down through its menu to the new choice and speaks that.
    if (!old.empty())
        bus_->textChanged(id, false, 0, old);
    if (!now.empty())
        bus_->textChanged(id, true, 0, now);
    bus_->selectionChanged(id);
}

void AccessibleBusBridge::windowChanged(const Window* window)
{
    if (bus_->status() != Platform::AccessibilityBus::Status::Registered)
        return;
    changedWindows_.insert(window);
    // A later turn: one change often redraws a window several times, and the look is taken once it settled.
    postOnce(changeCheckPosted_, &AccessibleBusBridge::announceWindowChanges);
}

void AccessibleBusBridge::postOnce(bool& posted, void (AccessibleBusBridge::*pass)())
{
    if (posted)
        return;
    posted = true;
    std::weak_ptr<bool> alive = alive_;
    Platform::RunLoop::shared().post([this, alive, &posted, pass] {
        if (alive.expired())
            return;
        posted = false;
        (this->*pass)();
    });
}

void AccessibleBusBridge::announceWindowChanges()
{
    const std::set<const Window*> changed = std::move(changedWindows_);
    changedWindows_.clear();
    std::vector<Id> items;
    std::vector<Id> others;
    std::vector<Id> lists;
    for (const auto& [id, key] : keys_) {
        if (!key.window || !changed.count(key.window))
            continue;
        if (key.item < 0 && !reportedStates_.count(id)) {
            // Not seen by any client, but a list or a menu (an open scale list) still tells where the keys went.
            lists.push_back(id);
            continue;
        }
        (key.item >= 0 ? items : others).push_back(id);
    }
    // A list's rows and a menu's items are looked at even before a client asked for them: the one the keys
    // moved to is told.
    for (Id id : others)
        lists.push_back(id);
    for (Id id : lists) {
        Platform::AccessibleBusObject object;
        if (describe(id, object) && (object.role == AccessibleBusRole::List || object.role == AccessibleBusRole::Menu))
            for (Id child : children(id))
                if (std::find(items.begin(), items.end(), child) == items.end())
                    items.push_back(child);
    }
    // The row moved to first, then what choosing it changed (a preset's values): a reader says the row first.
    for (Id id : items)
        announceChanges(id);
    for (Id id : others)
        announceChanges(id);
}

void AccessibleBusBridge::scheduleChildCheck()
{
    // A later turn: trees drop while windows are still being added, and are rebuilt only once they settle.
    postOnce(childCheckPosted_, &AccessibleBusBridge::announceChildChanges);
}

void AccessibleBusBridge::announceChildChanges()
{
    if (bus_->status() != Platform::AccessibilityBus::Status::Registered) {
        reportedChildren_.clear();
        return;
    }
    std::map<Id, std::vector<Id>> before = std::move(reportedChildren_);
    reportedChildren_.clear();
    const std::vector<Id> roots = windows();
    for (auto& [parentId, old] : before) {
        std::vector<Id> now;
        if (parentId == 0)
            now = roots;
        else if (keyOf(parentId))
            now = children(parentId);
        else
            continue;
        for (std::size_t index = 0; index < old.size(); ++index)
            if (std::find(now.begin(), now.end(), old[index]) == now.end())
                bus_->childrenChanged(parentId, false, static_cast<std::int32_t>(index), old[index]);
        for (std::size_t index = 0; index < now.size(); ++index)
            if (std::find(old.begin(), old.end(), now[index]) == old.end())
                bus_->childrenChanged(parentId, true, static_cast<std::int32_t>(index), now[index]);
        // A box whose list opened or closed is expanded or collapsed now.
        if (parentId != 0 && now != old)
            announceChanges(parentId);
        reportedChildren_[parentId] = now;
    }
    // Only the root's list is kept for a parent nobody asked about again.
}

// ---- panels of our own --------------------------------------------------------------------------------

AccessiblePanel* AccessibleBusBridge::panelOf(Id id, int* part) const
{
    const std::optional<Key> key = keyOf(id);
    if (!key || !key->panel)
        return nullptr;
    const auto open = std::find(panels_.begin(), panels_.end(), key->panel);
    if (open == panels_.end())
        return nullptr;
    if (part)
        *part = key->item;
    return *open;
}

bool AccessibleBusBridge::boxIsOpen() const
{
    return std::any_of(panels_.begin(), panels_.end(),
        [](const AccessiblePanel* panel) { return panel->panelKind() == AccessiblePanel::Kind::Box; });
}

bool AccessibleBusBridge::panelHasKeyboardOf(const HVFrameView& view) const
{
    return std::any_of(panels_.begin(), panels_.end(), [&view](const AccessiblePanel* panel) {
        return panel->panelKind() == AccessiblePanel::Kind::Box
            || (panel->panelHostView() && HVFrameView::fromNativeView(panel->panelHostView()) == &view);
    });
}

std::vector<AccessibleBusBridge::Id> AccessibleBusBridge::fieldsIn(const HVFrameView& view)
{
    std::vector<Id> list;
    for (AccessiblePanel* panel : panels_)
        if (panel->panelKind() == AccessiblePanel::Kind::Field && panel->panelHostView()
            && HVFrameView::fromNativeView(panel->panelHostView()) == &view)
            list.push_back(idFor(Key{nullptr, nullptr, -1, panel}));
    return list;
}

bool AccessibleBusBridge::describePanel(AccessiblePanel& panel, int part, Id id, Platform::AccessibleBusObject& out)
{
    auto bit = [](AccessibleBusState state) { return accessibleBusStateBit(state); };
    const Platform::AccessibleBusStates shown = bit(AccessibleBusState::Enabled) | bit(AccessibleBusState::Sensitive)
        | bit(AccessibleBusState::Visible) | bit(AccessibleBusState::Showing);
    out.states = shown;
    out.interfaces = Component;
    if (part >= 0) {
        const std::vector<AccessiblePanel::Part> parts = panel.panelParts();
        if (static_cast<std::size_t>(part) >= parts.size())
            return false;
        const AccessiblePanel::Part& shownPart = parts[static_cast<std::size_t>(part)];
        out.role = shownPart.role;
        out.name = shownPart.name;
        if (out.role == AccessibleBusRole::PushButton) {
            out.states |= bit(AccessibleBusState::Focusable);
            out.interfaces |= Action;
        } else {
            out.interfaces |= Text;
        }
        if (shownPart.focused)
            out.states |= bit(AccessibleBusState::Focused);
    } else if (panel.panelKind() == AccessiblePanel::Kind::Box) {
        out.role = panel.panelRole();
        out.name = panel.panelName();
        out.states |= bit(AccessibleBusState::Modal) | bit(AccessibleBusState::Active);
    } else {
        out.role = panel.panelRole();
        out.name = panel.panelName();
        // An in-place editor has the keyboard for as long as it is open.
        out.states |= bit(AccessibleBusState::Focusable) | bit(AccessibleBusState::Focused)
            | bit(AccessibleBusState::Editable) | bit(AccessibleBusState::SingleLine)
            | bit(AccessibleBusState::SelectableText);
        out.interfaces |= Text;
    }
    reportedStates_.try_emplace(id, out.states);
    reportedNames_.try_emplace(id, out.name);
    return true;
}

void AccessibleBusBridge::moveFocusTo(Id id)
{
    const auto focusedBit = accessibleBusStateBit(AccessibleBusState::Focused);
    if (focused_ != 0 && focused_ != id) {
        bus_->stateChanged(focused_, AccessibleBusState::Focused, false);
        if (auto old = reportedStates_.find(focused_); old != reportedStates_.end())
            old->second &= ~focusedBit;
    }
    focused_ = id;
    bus_->focusChanged(id);
    if (auto now = reportedStates_.find(id); now != reportedStates_.end())
        now->second |= focusedBit;
}

void AccessibleBusBridge::panelOpened(AccessiblePanel& panel)
{
    if (AccessibleBusBridge* self = bridge())
        self->openPanel(panel);
}

void AccessibleBusBridge::panelChanged(AccessiblePanel& panel)
{
    if (AccessibleBusBridge* self = bridge())
        self->changePanel(panel);
}

void AccessibleBusBridge::panelClosed(AccessiblePanel& panel)
{
    if (AccessibleBusBridge* self = bridge())
        self->closePanel(panel);
}

void AccessibleBusBridge::openPanel(AccessiblePanel& panel)
{
    if (std::find(panels_.begin(), panels_.end(), &panel) != panels_.end())
        return;
    panels_.push_back(&panel);
    focusBeforePanel_[&panel] = focused_;
    if (bus_->status() != Platform::AccessibilityBus::Status::Registered)
        return;
    const Id id = idFor(Key{nullptr, nullptr, -1, &panel});
    // At once rather than on a later turn: the panel runs a loop of its own, and a reader must know the
    // object before it hears of its focus.
    announceChildChanges();
    if (panel.panelKind() == AccessiblePanel::Kind::Field) {
        Id host = parent(id);
        if (host != 0 && !reportedChildren_.count(host)) {
            const std::vector<Id> now = children(host);
            bus_->childrenChanged(host, true, static_cast<std::int32_t>(now.size()) - 1, id);
        }
        reportedTexts_[id] = panel.panelText();
        reportedSelections_[id] = panel.panelSelection();
        moveFocusTo(id);
        return;
    }
    // A box is the active window while it is up, as a toolkit's dialog is; the windows under it are not.
    for (HVFrameView* view : views_)
        announceActivation(*view);
    bus_->windowActivated(id, true);
    for (Id child : children(id)) {
        Platform::AccessibleBusObject object;
        if (describe(child, object) && (object.states & accessibleBusStateBit(AccessibleBusState::Focused)))
            moveFocusTo(child);
    }
}

void AccessibleBusBridge::changePanel(AccessiblePanel& panel)
{
    if (bus_->status() != Platform::AccessibilityBus::Status::Registered
        || std::find(panels_.begin(), panels_.end(), &panel) == panels_.end())
        return;
    const Id id = idFor(Key{nullptr, nullptr, -1, &panel});
    if (panel.panelKind() == AccessiblePanel::Kind::Box) {
        for (Id child : children(id)) {
            Platform::AccessibleBusObject object;
            if (describe(child, object) && (object.states & accessibleBusStateBit(AccessibleBusState::Focused))
                && child != focused_)
                moveFocusTo(child);
        }
        return;
    }
    // What was typed, deleted or replaced, told as the stretch between what stayed the same at both ends.
    const std::string now = panel.panelText();
    std::string& told = reportedTexts_[id];
    if (now != told) {
        std::size_t head = 0;
        while (head < now.size() && head < told.size() && now[head] == told[head])
            ++head;
        while (head > 0 && (static_cast<unsigned char>(now[head]) & 0xC0) == 0x80)
            --head; // never inside a character
        std::size_t tail = 0;
        while (tail < now.size() - head && tail < told.size() - head
            && now[now.size() - 1 - tail] == told[told.size() - 1 - tail])
            ++tail;
        while (tail > 0 && now.size() - tail < now.size()
            && (static_cast<unsigned char>(now[now.size() - tail]) & 0xC0) == 0x80)
            --tail;
        const auto offset
            = static_cast<std::int32_t>(std::count_if(now.begin(), now.begin() + static_cast<std::ptrdiff_t>(head),
                [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
        const std::string removed = told.substr(head, told.size() - head - tail);
        const std::string added = now.substr(head, now.size() - head - tail);
        told = now;
        if (!removed.empty())
            bus_->textChanged(id, false, offset, removed);
        if (!added.empty())
            bus_->textChanged(id, true, offset, added);
    }
    const Platform::AccessibleBusTextRange range = panel.panelSelection();
    Platform::AccessibleBusTextRange& seen = reportedSelections_[id];
    if (range.start != seen.start || range.end != seen.end) {
        const bool selectionChanged = (range.start != range.end) || (seen.start != seen.end);
        const bool caretMoved = range.end != seen.end;
        seen = range;
        if (selectionChanged)
            bus_->textSelectionChanged(id);
        if (caretMoved)
            bus_->caretMoved(id, range.end);
    }
}

void AccessibleBusBridge::closePanel(AccessiblePanel& panel)
{
    const auto open = std::find(panels_.begin(), panels_.end(), &panel);
    if (open == panels_.end())
        return;
    const bool registered = bus_->status() == Platform::AccessibilityBus::Status::Registered;
    const Id id = idFor(Key{nullptr, nullptr, -1, &panel});
    const Id host = panel.panelKind() == AccessiblePanel::Kind::Field ? parent(id) : 0;
    if (registered && panel.panelKind() == AccessiblePanel::Kind::Box)
        bus_->windowActivated(id, false);
    panels_.erase(open);
    const Id before = focusBeforePanel_[&panel];
    focusBeforePanel_.erase(&panel);
    for (auto it = ids_.begin(); it != ids_.end();) {
        if (it->first.panel == &panel) {
            keys_.erase(it->second);
            reportedStates_.erase(it->second);
            reportedNames_.erase(it->second);
            reportedTexts_.erase(it->second);
            reportedSelections_.erase(it->second);
            reportedChildren_.erase(it->second);
            if (focused_ == it->second)
                focused_ = 0;
            it = ids_.erase(it);
        } else {
            ++it;
        }
    }
    if (!registered)
        return;
    announceChildChanges();
    if (host != 0 && !reportedChildren_.count(host))
        bus_->childrenChanged(host, false, static_cast<std::int32_t>(children(host).size()), id);
    // The keyboard goes back where it was: to the windows under a box, or to what a field was opened on.
    if (panel.panelKind() == AccessiblePanel::Kind::Box) {
        for (HVFrameView* view : views_)
            announceActivation(*view);
        return;
    }
    Platform::AccessibleBusObject object;
    if (before != 0 && describe(before, object))
        moveFocusTo(before);
}

} // namespace UI::Native
