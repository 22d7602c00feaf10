#pragma once

#include "base/CheckedValue.h"
#include "ui/native/accessibility/AccessibleContainer.h"
#include "ui/native/accessibility/AccessibleControlNode.h"

#include <memory>
#include <vector>

namespace UI::Native {

class AccessibleComboControl {
public:
    virtual ~AccessibleComboControl() = default;
    virtual unsigned itemCount() = 0;
    virtual String itemText(unsigned index) = 0;
    virtual checked_value<unsigned> selectedIndex() = 0;
    virtual String labelText() = 0;
    /// Opens the list unless it is open.
    virtual void performPress() = 0;
    /// Chooses item `index` as the user's choice, the list staying closed.
    virtual void choose(unsigned) { }
    /// The first signal the box emits once a user's choice has set the new selection; null when none.
    virtual Signal<>* choiceSignal() = 0;
};

class AccessiblePopupControl {
public:
    virtual ~AccessiblePopupControl() = default;
    /// The box the list belongs to; null when it has gone.
    virtual AccessibleComboControl* combo() = 0;
    /// Where item `index` lies, in the list's coordinates.
    virtual Rect itemRect(unsigned index) = 0;
    virtual void itemChosen(unsigned index) = 0;
    /// Closes the list and gives the focus back to the box.
    virtual void dismiss() = 0;
    /// The box's own window, which lives in another frame; null when it has gone or is not known.
    virtual Window* comboWindow() { return nullptr; }
    /// The item the keys or the pointer stand on, if any.
    virtual checked_value<unsigned> highlightedIndex() { return {}; }
};

class AccessibleComboBox final : public AccessibleControlNode<AccessibleComboControl> {
public:
    static constexpr const char* kNoSelection = "No selection";
    AccessibleComboBox(Window* window, AccessibleNode* parent, std::unique_ptr<AccessibleComboControl> control);

protected:
    std::vector<String> names() override;
    AccessibleValue value(const String& attribute) override;
    std::vector<String> actions() override;
    void perform(const String& action) override;
};

/// The open list of a combo box: never shown itself; its items stand below the view.
class AccessibleComboBoxPopup final : public AccessibleControlNode<AccessiblePopupControl, AccessibleContainer> {
public:
    using AccessibleControlNode::AccessibleControlNode;
    ~AccessibleComboBoxPopup() override;

protected:
    std::vector<String> names() override;
    AccessibleValue value(const String& attribute) override;
    bool ignored() override { return true; }
    AccessibleNode* hit(Point screenPoint) override;
    /// Its items stand on its own window, so only the list itself answers for it.
    AccessibleNode* find(const Window* window) override { return AccessibleNode::find(window); }
    void buildChildren(std::vector<std::unique_ptr<AccessibleNode>>& children) override;
};

/// One item of an open combo box list. It has no window of its own: it stands on the list's window and
/// answers only what it lists.
class AccessibleComboBoxPopupItem final : public AccessibleNode {
public:
    AccessibleComboBoxPopupItem(Window* popup, AccessibleComboBoxPopup* parent, unsigned itemIndex);
    unsigned itemIndex() const { return itemIndex_; }
    /// The item's rectangle in screen coordinates.
    Rect itemScreenRect();
    /// The keys or the pointer stand on this item.
    bool isHighlighted();

protected:
    std::vector<String> names() override;
    AccessibleValue value(const String& attribute) override;
    bool ignored() override { return false; }
    std::vector<String> actions() override;
    void perform(const String& action) override;

private:
    AccessiblePopupControl* popup();
    unsigned itemIndex_;
};

} // namespace UI::Native
