/*
 * Keeps a map from ids to buttons and turns the differing signals of the button kinds into one
 * stream of chosen ids. A user's choice goes through select(), which settles the other buttons and
 * then emits; a choice made by code goes through selectButton(), which only changes what the
 * buttons show. The parameter view builds on both: it writes each emitted id to its parameter and,
 * when the parameter changes, shows the new value through the silent path, so the two directions
 * do not feed each other.
 */
#include "ui/widgets/buttons/ButtonGroup.h"

#include "controller/Param.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/buttons/MouseOverPixmapButton.h"
#include "ui/widgets/buttons/OnOffButton.h"
#include "ui/widgets/buttons/PushButton.h"
#include "ui/widgets/buttons/RadioButton.h"

namespace UI {

ButtonGroup::ButtonGroup(Frame*, Object* parent, String name, bool exclusive)
    : Object(std::move(name))
    , exclusive_(exclusive)
{
    if (parent != nullptr)
        parent->AddChild(this);
}

ButtonGroup::~ButtonGroup() = default;

Signal<unsigned>& ButtonGroup::selectedSignal()
{
    if (!selected_)
        selected_ = std::make_unique<Signal<unsigned>>();
    return *selected_;
}

Signal<unsigned>& ButtonGroup::secondaryClickedSignal()
{
    if (!secondaryClicked_)
        secondaryClicked_ = std::make_unique<Signal<unsigned>>();
    return *secondaryClicked_;
}

void ButtonGroup::addButton(Button* button, checked_value<unsigned> id)
{
    // With ids 0, 1 and 5 in use, the next automatic id is 6; gaps are not filled.
    const unsigned key = id.m_bValid ? id.m_val : (buttons_.empty() ? 0u : buttons_.rbegin()->first + 1u);
    if (button == nullptr || buttons_.count(key) != 0)
        return;
    if (auto* radio = dynamic_cast<RadioButton*>(button)) {
        radio->selectedByUserSignal().connect(this, [this, radio, key] {
            if (radio->isSelected())
                select(key, true);
        });
        // A refresh that leaves the button selected still turns the others off, but is not
        // reported as a choice.
        radio->selectionRefreshedSignal().connect(this, [this, radio, key] {
            if (radio->isSelected())
                select(key, false);
        });
    } else if (auto* onOff = dynamic_cast<OnOffButton*>(button)) {
        onOff->setMode(Button::Mode::Default);
        onOff->clickedSignal().connect(this, [this, key] { select(key, true); });
        onOff->secondaryClickedSignal().connect(this, [this, key] { secondaryClickedSignal().emit(key); });
    } else if (auto* pixmap = dynamic_cast<MouseOverPixmapButton*>(button)) {
        pixmap->setMode(Button::Mode::ToggleOnMousePress);
        pixmap->clickedSignal().connect(this, [this, key] { select(key, true); });
    } else {
        button->setMode(Button::Mode::Sticky);
        button->clickedSignal().connect(this, [this, key] { select(key, true); });
        button->secondaryClickedSignal().connect(this, [this, key] { secondaryClickedSignal().emit(key); });
    }
    buttons_[key] = button;
    // Runs once the button is in the map, so an override can already find it by id.
    buttonAdded(button, key);
}

Button* ButtonGroup::findButton(unsigned id) const
{
    const auto found = buttons_.find(id);
    return found == buttons_.end() ? nullptr : found->second;
}

void ButtonGroup::show(Button* button, bool on, bool keepBoundRadio)
{
    if (auto* radio = dynamic_cast<RadioButton*>(button)) {
        // A bound radio button follows its parameter rather than the group.
        if (on || !(keepBoundRadio && radio->hasValidRange()))
            radio->setSelected(on);
    } else if (auto* onOff = dynamic_cast<OnOffButton*>(button)) {
        onOff->setState(on);
    } else if (auto* pixmap = dynamic_cast<MouseOverPixmapButton*>(button)) {
        pixmap->setState(on);
    } else {
        button->setPressed(on);
    }
}

void ButtonGroup::selectID(unsigned id) { selectButton(findButton(id)); }

void ButtonGroup::selectButton(Button* target)
{
    // Copied: a state change may reach code that adds to the group.
    const std::map<unsigned, Button*> buttons = buttons_;
    // A null target, as selectID() passes for an unknown id, turns an exclusive group off, apart
    // from bound radio buttons. A non-exclusive group ignores it, and never turns a button off
    // here.
    for (const auto& [id, button] : buttons) {
        if (exclusive_)
            show(button, button == target, true);
        else if (button == target)
            show(button, true, true);
    }
}

// The state changes made here emit nothing the group listens to as a choice, so they cannot loop back.
void ButtonGroup::select(unsigned id, bool notify)
{
    // A non-exclusive group changes no button here and at most reports the id.
    if (exclusive_) {
        const std::map<unsigned, Button*> buttons = buttons_;
        for (const auto& [other, button] : buttons)
            if (other != id)
                show(button, false, true);
        // Looked up afresh, since the calls above may have changed the map. A radio button is
        // already selected when it gets here.
        if (Button* chosen = findButton(id)) {
            if (dynamic_cast<OnOffButton*>(chosen) || dynamic_cast<MouseOverPixmapButton*>(chosen))
                show(chosen, true, true);
            else if (dynamic_cast<PushButton*>(chosen))
                chosen->setPressed(true);
        }
    }
    // Emitted last, so listeners find the group already settled.
    if (notify)
        selectedSignal().emit(id);
}

void ButtonGroup::setAllVisible(bool visible)
{
    for (const auto& [id, button] : buttons_)
        button->setVisible(visible);
}

void ButtonGroup::getButtons(std::vector<Window*>& into) const
{
    for (const auto& [id, button] : buttons_)
        into.push_back(button);
}

ButtonGroupParamView::ButtonGroupParamView(Frame* frame, Window* parent, String name, Controller::EnumParam* param)
    : ButtonGroup(frame, parent, std::move(name), true)
    , frame_(frame)
    , parentWindow_(parent)
    , enumParam_(param)
{
    // No buttons are made here: createButton() is pure virtual at this point, which is why the
    // subclass's constructor has to call createButtons().
    selectedSignal().connect(this, [this](unsigned id) { writeChoice(id); });
    if (param != nullptr)
        param->ValueChangedSignal().connect(this, [this](unsigned) { follow(); });
}

ButtonGroupParamView::ButtonGroupParamView(
    Frame* frame, Window* parent, String name, Controller::BoolParam* param, String trueLabel, String falseLabel)
    : ButtonGroup(frame, parent, std::move(name), true)
    , frame_(frame)
    , parentWindow_(parent)
    , boolParam_(param)
    , falseLabel_(std::move(falseLabel))
    , trueLabel_(std::move(trueLabel))
{
    selectedSignal().connect(this, [this](unsigned id) { writeChoice(id); });
    if (param != nullptr)
        param->ValueChangedSignal().connect(this, [this](bool) { follow(); });
}

ButtonGroupParamView::~ButtonGroupParamView() = default;

unsigned ButtonGroupParamView::currentValue() const
{
    // Yields the same ids createButtons() hands out: 0 for false and 1 for true, or the enumerated
    // value itself.
    if (boolParam_ != nullptr)
        return boolParam_->Get() ? 1u : 0u;
    return enumParam_ != nullptr ? enumParam_->Get() : 0u;
}

void ButtonGroupParamView::createButtons()
{
    if (boolParam_ == nullptr && enumParam_ == nullptr)
        return;
    // Frees the ids; otherwise a second call would find them taken and addButton() would drop the
    // new buttons.
    clear();
    if (boolParam_ != nullptr) {
        addButton(createButton(frame_, parentWindow_, GetName() + String(" False Button"), falseLabel_), 0u);
        addButton(createButton(frame_, parentWindow_, GetName() + String(" True Button"), trueLabel_), 1u);
    } else {
        const value_range<unsigned> range = enumParam_->GetRange();
        // A range of 3 to 5 gives offsets 0 to 2: the names use the offset, the ids the values 3
        // to 5. The test guards the unsigned difference, which would wrap to a huge count if max
        // were below min.
        if (range.max >= range.min)
            for (unsigned i = 0; i <= range.max - range.min; ++i)
                addButton(createButton(frame_, parentWindow_, GetName() + String(" %1 Button").Arg(static_cast<int>(i)),
                              enumParam_->GetValueName(range.min + i)),
                    range.min + i);
    }
    // Shows the present value without reporting it as a choice.
    selectID(currentValue());
}

void ButtonGroupParamView::writeChoice(unsigned id)
{
    if (boolParam_ != nullptr)
        Controller::SetWithGesture<bool>(*boolParam_, id == 1u);
    else if (enumParam_ != nullptr)
        Controller::SetWithGesture<unsigned>(*enumParam_, id);
}

// Also runs when writeChoice() itself caused the change; selectID() reports no choice, so the
// round trip ends here.
void ButtonGroupParamView::follow() { selectID(currentValue()); }

} // namespace UI
