#pragma once

#include "base/CheckedValue.h"
#include "base/Object.h"
#include "base/Signal.h"
#include "base/String.h"

#include <map>
#include <memory>
#include <vector>

namespace Controller {
class BoolParam;
class EnumParam;
} // namespace Controller

namespace UI {

class Button;
class Frame;
class Window;

/// Ties buttons together under numeric ids: it hears their clicks, keeps at most one chosen when exclusive,
/// and reports the chosen id. It is no window but an object owned by the window it was made for; the
/// buttons belong to their parents. Main thread only.
class ButtonGroup : public Object {
public:
    ButtonGroup(Frame* frame, Object* parent, String name, bool exclusive);
    ~ButtonGroup() override;

    /// Without an id, one more than the largest so far (0 first). An id already taken changes nothing.
    void addButton(Button* button, checked_value<unsigned> id = {});
    Button* findButton(unsigned id) const;
    /// Shows the choice on the buttons without telling anybody.
    void selectID(unsigned id);
    void selectButton(Button* target);
    void setAllVisible(bool visible);
    void getButtons(std::vector<Window*>& into) const;
    /// Forgets the buttons; they and their connections stay.
    void clear() { buttons_.clear(); }
    bool isExclusive() const { return exclusive_; }

    Signal<unsigned>& selectedSignal();
    Signal<unsigned>& secondaryClickedSignal();

    virtual void buttonAdded(Button* button, unsigned id) { }
    virtual void buttonRemoved(Button* button, unsigned id) { }

private:
    void select(unsigned id, bool notify);
    /// Shows a button on or off by its kind's own means.
    static void show(Button* button, bool on, bool keepBoundRadio);

    std::unique_ptr<Signal<unsigned>> selected_;
    std::unique_ptr<Signal<unsigned>> secondaryClicked_;
    std::map<unsigned, Button*> buttons_;
    bool exclusive_ = false;
};

/// An exclusive group whose buttons stand for the values of a bool parameter (two) or an enumerated one (one
/// per value): it writes the user's choice and follows outside changes. Subclasses make the buttons and call
/// `createButtons` at the end of their constructors. Main thread only.
class ButtonGroupParamView : public ButtonGroup {
public:
    ButtonGroupParamView(Frame* frame, Window* parent, String name, Controller::EnumParam* param);
    ButtonGroupParamView(
        Frame* frame, Window* parent, String name, Controller::BoolParam* param, String trueLabel, String falseLabel);
    ~ButtonGroupParamView() override;

    void createButtons();
    virtual Button* createButton(Frame* frame, Window* parent, const String& name, const String& text) = 0;

private:
    void writeChoice(unsigned id);
    void follow();
    unsigned currentValue() const;

    Frame* frame_ = nullptr;
    Window* parentWindow_ = nullptr;
    Controller::BoolParam* boolParam_ = nullptr;
    Controller::EnumParam* enumParam_ = nullptr;
    String falseLabel_;
    String trueLabel_;
};

} // namespace UI
