/*
 * Holds no checked state of its own: the bool parameter is read whenever the state is needed.
 * Clicks on the box arrive through the button's signals and clicks on the label through the
 * label's, and both end in toggle() or resetToDefault(), which write the parameter, emit and then
 * announce the user's change. Because the label is a sibling window and not a child, its position,
 * visibility, enabling, alpha and colour are passed on by hand.
 */
#include "ui/widgets/buttons/CheckBox.h"

#include "ui/core/Frame.h"
#include "ui/core/HostWindow.h"
#include "ui/core/PropertyTypes.h"
#include "ui/draw/DrawContext.h"
#include "ui/widgets/EditUndoStep.h"
#include "ui/widgets/display/MultiText.h"

namespace UI {

namespace {
constexpr int kDefaultWidth = 100;
constexpr int kDefaultHeight = 10;
constexpr int kLabelLineSpacing = -3;
} // namespace

CheckBox::CheckBox(Frame* frame, Window* parent, String name, const String& label, Controller::BoolParam* controller,
    bool keepOptionClick)
    : Button(frame, parent, name, Mode::Default)
    , ParamView<bool>(this, controller)
{
    setDynamicLayout(DynamicLayout::Full);
    AddStyledProperty<String>(kLabelProperty, PropertyType::kString, label);
    ObtainSignal(GetPropertySignal(kLabelProperty)).connect(this, [this] { labelChanged(); });

    const checked_value<String> text = GetValue<String>(kLabelProperty);
    label_.reset(
        new MultiText(frame, parent, String("CheckBox %1 Label Text").Arg(name), text.m_bValid ? text.m_val : String(),
            checked_value<unsigned>(0u), true, Justification::Center, DynamicLayout::Full, {}, false));
    // The unique_ptr deletes the label, so the parent must not delete it as well.
    label_->setDeleteWithParent(false);
    label_->setLineSpacing(kLabelLineSpacing);
    label_->setDynamicLayout(DynamicLayout::Internal);
    label_->fitHeightToLines({});
    setRect(getRect().left, getRect().top, kDefaultWidth, kDefaultHeight);
    label_->setEnabled(true);
    label_->mouseDownSignal().connect(this, [this] { onLabelClicked(); });
    label_->doubleClickSignal().connect(this, [this] { onLabelClicked(); });

    clickedSignal().connect(this, [this] { toggle(); });
    // Affects only clicks on the box; Option-click on the label resets in either case.
    if (!keepOptionClick)
        altClickedSignal().connect(this, [this] { resetToDefault(); });
    refreshFromController();
}

CheckBox::~CheckBox() = default;

Signal<>& CheckBox::userChangedSignal()
{
    if (!userChanged_)
        userChanged_ = std::make_unique<Signal<>>();
    return *userChanged_;
}

Signal<>& CheckBox::checkedChangedSignal()
{
    if (!checkedChanged_)
        checkedChanged_ = std::make_unique<Signal<>>();
    return *checkedChanged_;
}

bool CheckBox::isChecked() const
{
    const Param* param = getController();
    return param != nullptr && param->Get();
}

void CheckBox::setChecked(bool checked)
{
    if (checked == isChecked())
        return;
    setParamValue(checked);
    checkedChangedSignal().emit();
}

void CheckBox::toggle()
{
    setParamValue(!isChecked());
    checkedChangedSignal().emit();
    invalidate();
    notifyUserChange();
}

void CheckBox::resetToDefault()
{
    Param* param = getController();
    if (param == nullptr)
        return;
    // Remembered so that the user's change is announced only if the value really moved; a reset of
    // a value already at its default writes and announces nothing.
    const bool before = param->Get();
    if (param->GetDefault() != before) {
        setParamValue(param->GetDefault());
        checkedChangedSignal().emit();
    }
    if (param->Get() != before)
        notifyUserChange();
}

void CheckBox::setLabelGap(int gap)
{
    labelGap_ = gap;
    relayout();
}

// The label bypasses the button's handling: it presses nothing and runs no command.
void CheckBox::onLabelClicked()
{
    // Hence the enabled test, Option-click and focus are all dealt with here.
    if (!isEnabled())
        return;
    if (Keyboard::isAltDown()) {
        resetToDefault();
        return;
    }
    if (getFocusOnClick())
        if (Frame* frame = getFrame())
            frame->setFocusWindow(this);
    toggle();
}

void CheckBox::notifyUserChange()
{
    userChangedSignal().emit();
    announceEditUndoStep(
        *this, [this] { return String(isChecked() ? "On" : "Off"); }, UndoUnits::Left);
}

void CheckBox::labelChanged()
{
    const checked_value<String> text = GetValue<String>(kLabelProperty);
    label_->setText(text.m_bValid ? text.m_val : String());
    relayout();
}

void CheckBox::relayout()
{
    // The label is measured first, as its width goes into the total: height 10, gap 4 and a
    // 50-pixel label give 64 by 10, an empty label a 10 by 10 square.
    label_->fitWidthToLines({});
    label_->fitHeightToLines({});
    const int side = getHeight();
    if (label_->getText().IsEmpty())
        setSize(side, side);
    else
        setSize(side + labelGap_ + label_->getWidth(), side);
    // Called outright, so the label is placed even if the size stayed the same.
    resized();
}

void CheckBox::resized()
{
    // The label is made partway through the constructor; before that there is nothing to place.
    if (!label_)
        return;
    const Rect& box = getRect();
    const int side = box.height();
    const Rect& label = label_->getRect();
    // Centres the label on the box, then lowers it by one: top 20, height 10 and a 14-pixel label
    // give 20 + 5 - 7 + 0 + 1 = 19. Sideways, a box at 30 puts it at 30 + 10 + 4 + 0 = 44.
    label_->setRect(
        label.left, box.top + side / 2 - label.height() / 2 + labelOffsetY_ + 1, label.width(), label.height());
    label_->setRect(box.left + side + labelGap_ + labelOffsetX_, label_->getRect().top, label.width(), label.height());
    moveAbove(label_.get());
}

void CheckBox::recolourLabel() { label_->SetValue<unsigned>(String("Color"), getColorProperty()); }

void CheckBox::controllerValueChanged()
{
    if (label_)
        recolourLabel();
    invalidate();
}

void CheckBox::colorChanged()
{
    if (label_)
        recolourLabel();
}

void CheckBox::draw(DrawContext& context)
{
    const std::uint8_t alpha = isEnabled() ? getDrawAlpha() : kDisabledDrawAlpha;
    const int side = getHeight();
    const std::uint32_t colour = getColorProperty();
    context.drawRect(Rect(0, side - 1, 0, side - 1), 0, colour, alpha);
    // For a side of 10 the box spans 0 to 9 and the mark 2 to 7.
    if (isChecked())
        context.drawRect(Rect(2, side - 3, 2, side - 3), 1, colour, alpha);
    Window::draw(context);
}

Rect CheckBox::getFocusRect()
{
    Rect focus = getAbsoluteRect();
    // A label of several lines can be taller than the box, so the focus area takes the label's
    // vertical extent less two pixels at each end: 40 to 68 becomes 42 to 66.
    if (label_ && label_->getLineCount() >= 2) {
        const Rect label = label_->getAbsoluteRect();
        focus.top = label.top + 2;
        focus.bottom = label.bottom - 2;
    }
    return focus;
}

void CheckBox::shown()
{
    if (label_)
        label_->show();
}

void CheckBox::hidden()
{
    if (label_)
        label_->hide();
}

void CheckBox::enabledChanged(bool enabled)
{
    if (label_) {
        label_->setEnabled(enabled);
        recolourLabel();
    }
    Button::enabledChanged(enabled);
}

void CheckBox::localAlphaChanged(std::uint8_t alpha)
{
    if (label_)
        label_->setLocalAlpha(alpha);
}

} // namespace UI
