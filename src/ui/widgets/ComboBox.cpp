#include "ui/widgets/ComboBox.h"

#include "ui/core/Canvas.h"
#include "ui/core/Frame.h"
#include "ui/core/HostWindow.h"
#include "ui/core/PropertyTypes.h"
#include "ui/core/WindowCreators.h"
#include "ui/draw/DrawContext.h"
#include "ui/draw/Font.h"
#include "ui/native/HostWindowBase.h"
#include "ui/native/HostWindowStyle.h"
#include "ui/native/Keyboard.h"
#include "ui/native/PlatformSupport.h"
#include "ui/widgets/ComboBoxPopup.h"
#include "ui/widgets/EditUndoStep.h"
#include "ui/widgets/ScrollView.h"
#include "ui/widgets/display/Text.h"

#include <algorithm>
#include <cmath>

namespace UI {

namespace {

const String kComboBoxStyleClass("ComboBox");
const String kColorProperty("Color");
const String kBorderColorProperty("Border Color");
const String kLabelTextProperty("Label Text");
const String kPopupHostName("ComboBox Popup Host Window");
const String kPopupScrollViewName("Popup Scroll View");

constexpr unsigned kDefaultBorderColour = 0xFF888888u;
constexpr unsigned kTextColour = 0xFFFFFFFFu;
constexpr int kDefaultWidth = 100;
constexpr int kDefaultHeight = 20;
constexpr int kInitialPopupSide = 30;
// A label above the box keeps this far clear of it.
constexpr int kLabelAboveGap = 4;
// A borderless popup that may be resized, minimised, zoomed and closed.
Native::HostWindowStyle popupStyle()
{
    Native::HostWindowStyle style;
    style.borderless = true;
    return style;
}

std::uint8_t combinedAlpha(unsigned colour, std::uint8_t windowAlpha)
{
    return static_cast<std::uint8_t>(((colour >> 24) * windowAlpha + 127) / 255);
}

} // namespace

ComboBox::ComboBox(Frame* frame, Window* parent, String name, String labelText, Controller::EnumParam* param,
    checked_value<unsigned> colour, PopupCreation popupCreation)
    : Window(frame, parent, std::move(name))
    , ParamView<unsigned int>(this, param)
{
    AddStyleClass(kComboBoxStyleClass);
    bound_ = param != nullptr;
    commonInit(labelText, colour, popupCreation, true);
}

ComboBox::~ComboBox()
{
    ownerGoingAway_.Disconnect();
    // The label belongs to the parent's tree but speaks for this box; it goes with the box.
    if (label_) {
        Text* label = label_;
        label_ = nullptr;
        delete label;
    }
    popupHost_.reset();
}

void ComboBox::commonInit(
    const String& labelText, checked_value<unsigned> colour, PopupCreation popupCreation, bool initFromParameter)
{
    setDynamicLayout(DynamicLayout::Full);
    if (!labelText.IsEmpty()) {
        label_ = makeLabel(labelText);
        label_->setCompositeOwner(this);
    }
    // While the list is open the box's tip would lie over the items: the pointer resting on the box offers
    // it again, and it is turned down.
    toolTipSignal().connect(this, [this](Window*) {
        if (isPopupOpen())
            if (Canvas* canvas = getCanvas())
                canvas->hideTooltip();
    });

    SetValue<unsigned>(kColorProperty, kTextColour);
    borderColour_ = colour.m_bValid ? colour.m_val : kDefaultBorderColour;
    AddStyledProperty<unsigned>(kBorderColorProperty, PropertyType::kColor, borderColour_);
    AddStyledProperty<String>(kLabelTextProperty, PropertyType::kString, labelText);
    ObtainSignal(GetPropertySignal(kBorderColorProperty)).connect(this, [this] {
        const checked_value<unsigned> value = GetValue<unsigned>(kBorderColorProperty);
        borderColour_ = value.m_bValid ? value.m_val : 0u;
        invalidate();
    });
    ObtainSignal(GetPropertySignal(kLabelTextProperty)).connect(this, [this] {
        setLabelText(GetValue<String>(kLabelTextProperty).m_val);
    });

    if (initFromParameter && bound_) {
        Controller::EnumParam* param = getController();
        // The default is a parameter value; the item that shows it lies the range's minimum below.
        const value_range<unsigned> range = param->GetRange();
        if (!range.IsEmpty() && param->GetDefault() >= range.min)
            defaultIndex_ = checked_value<unsigned>(param->GetDefault() - range.min);
        refreshFromController();
    }

    Canvas* canvas = getCanvas();
    // The window system makes host windows on its own base; a maker of another kind gives the box no list.
    std::unique_ptr<Native::HostWindow> made = Native::createHostWindow(canvas, kPopupHostName, nullptr, nullptr);
    if (auto* base = dynamic_cast<Native::HostWindowBase*>(made.get())) {
        made.release();
        popupHost_.reset(base);
    }
    if (popupHost_ && popupHost_->getFrame()) {
        popupScrollView_ = new ScrollView(popupHost_->getFrame(), nullptr, kPopupScrollViewName, ScrollView::FreeLayout,
            ScrollView::Never, ScrollView::WhenNeeded, nullptr, nullptr, colour);
        popupScrollView_->setSize(kInitialPopupSide, kInitialPopupSide);
        if (popupCreation == PopupCreation::Creators && canvas)
            popup_ = canvas->windowCreators.createComboBoxPopup(popupHost_.get(), this);
        if (popup_) {
            popup_->setParent(popupScrollView_);
            popupScrollView_->insertChild(0, popup_, Point(0, 0), true);
            connectPopup();
        }
    }

    setRect(getRect().left, getRect().top, kDefaultWidth, kDefaultHeight);
    altClicked_.connect(this, &ComboBox::resetToDefault);
}

Text* ComboBox::makeLabel(const String& text)
{
    Text* label = new Text(getFrame(), getParent(), String("%1 Label Text").Arg(getName()), text, {},
        DynamicLayout::Internal, {}, {}, {}, true);
    label->destroyedSignal().connect(this, [this, label] {
        if (label_ == label)
            label_ = nullptr;
    });
    return label;
}

void ComboBox::connectPopup()
{
    if (popup_ == nullptr || !popupHost_)
        return;
    if (Frame* popupFrame = popupHost_->getFrame())
        popupFrame->setPaintEnabled(true);
    popup_->chosenSignal().connect(this, &ComboBox::selectAndNotify);
    ComboBoxPopup* popup = popup_;
    // A popup gets no focus events of its own: losing its grab is what tells it the user went elsewhere.
    popupHost_->resignedKey.connect(popup, [popup] { popup->dismiss(); });
}

void ComboBox::setPopup(ComboBoxPopup* popup)
{
    if (popup == nullptr || popupScrollView_ == nullptr)
        return;
    popup_ = popup;
    popup_->setParent(popupScrollView_);
    popupScrollView_->insertChild(static_cast<int>(popupScrollView_->getEntryCount()), popup_, Point(0, 0), true);
    connectPopup();
}

// ---- items --------------------------------------------------------------------------------------

void ComboBox::setItems(const std::vector<String>& items)
{
    if (items_.size() != itemValues_.size())
        return;
    items_ = items;
    itemValues_.resize(items_.size());
    selectedIndex_ = {};
    invalidate();
}

void ComboBox::addItem(const String& text, checked_value<float> value)
{
    if (items_.size() != itemValues_.size())
        return;
    items_.push_back(text);
    itemValues_.push_back(value);
}

void ComboBox::clearItems()
{
    items_.clear();
    itemValues_.clear();
    selectedIndex_ = {};
    noSelectionText_ = String();
    invalidate();
}

String ComboBox::getSelectedText() const
{
    if (!selectedIndex_.m_bValid)
        return noSelectionText_;
    return selectedIndex_.m_val < items_.size() ? items_[selectedIndex_.m_val] : String();
}

void ComboBox::setNoSelectionText(const String& text)
{
    if (text == noSelectionText_)
        return;
    noSelectionText_ = text;
    if (!selectedIndex_.m_bValid)
        invalidate();
}

void ComboBox::setItemColors(const std::vector<unsigned>& colours)
{
    if (colours.size() == items_.size())
        itemColors_ = colours;
}

bool ComboBox::selectItemByText(const String& text)
{
    const String wanted = text.ToLower();
    for (unsigned i = 0; i < items_.size(); ++i) {
        if (items_[i].IsEmpty())
            continue;
        if (items_[i].FindString(wanted, 0, false).m_bValid) {
            selectAndNotify(i);
            return true;
        }
    }
    return false;
}

// ---- selection and the parameter -----------------------------------------------------------------

bool ComboBox::boundToRange(value_range<unsigned>& range)
{
    if (!bound_ || ownsDefaultController())
        return false;
    Controller::EnumParam* param = getController();
    if (param == nullptr)
        return false;
    range = param->GetRange();
    return !range.IsEmpty();
}

void ComboBox::changeSelection(checked_value<unsigned> index, bool writeParameter)
{
    if (!index.m_bValid && !selectedIndex_.m_bValid)
        return;
    if (index.m_bValid && selectedIndex_.m_bValid && index.m_val == selectedIndex_.m_val)
        return;
    if (index.m_bValid) {
        if (index.m_val >= items_.size())
            return;
        selectedIndex_ = index;
        value_range<unsigned> range;
        if (writeParameter && boundToRange(range))
            Controller::SetWithGesture<unsigned>(*getController(), range.min + index.m_val);
    } else {
        selectedIndex_ = {};
    }
    invalidate();
}

void ComboBox::setSelectedIndex(checked_value<unsigned> index) { changeSelection(index, true); }

void ComboBox::valueChanged(unsigned value)
{
    value_range<unsigned> range;
    if (!boundToRange(range) || value < range.min)
        return;
    // Automation and preset loads arrive here: they move the selection but are no user gesture, so
    // nothing is written back.
    changeSelection(checked_value<unsigned>(value - range.min), false);
}

void ComboBox::setController(Controller::EnumParam* param)
{
    bound_ = param != nullptr;
    ParamView<unsigned int>::setController(param);
}

void ComboBox::rebuildFromController()
{
    if (ownsDefaultController())
        return;
    Controller::EnumParam* param = getController();
    if (param == nullptr)
        return;
    const value_range<unsigned> range = param->GetRange();
    if (range.IsEmpty())
        return;
    bound_ = true;
    const unsigned defaultValue = param->GetDefault();
    if (!defaultIndex_.m_bValid && defaultValue >= range.min)
        defaultIndex_ = checked_value<unsigned>(defaultValue - range.min);
    clearItems();
    for (unsigned v = range.min;; ++v) {
        addItem(param->GetValueName(v));
        if (v == range.max)
            break;
    }
    // A default below the range would wrap around to a huge index, which the drawing shows as nothing.
    selectedIndex_ = checked_value<unsigned>(defaultValue - range.min);
    invalidate();
}

void ComboBox::selectAndNotify(unsigned index)
{
    if (notifying_)
        return;
    changeSelection(checked_value<unsigned>(index), true);
    const std::weak_ptr<void> alive = TrackingToken();
    notifying_ = true;
    userSelectionStarted_.emit();
    if (!alive.expired())
        userSelectedIndex_.emit(index);
    if (!alive.expired())
        userSelectionEnded_.emit();
    if (alive.expired())
        return;
    notifying_ = false;
    postUndoText();
}

void ComboBox::postUndoText()
{
    if (!selectedIndex_.m_bValid || selectedIndex_.m_val >= items_.size())
        return;
    announceEditUndoStep(
        *this, [this] { return items_[selectedIndex_.m_val]; }, UndoUnits::Left);
}

void ComboBox::resetToDefault()
{
    if (!defaultIndex_.m_bValid || defaultIndex_.m_val >= items_.size())
        return;
    if (selectedIndex_.m_bValid && selectedIndex_.m_val == defaultIndex_.m_val)
        return;
    selectAndNotify(defaultIndex_.m_val);
}

void ComboBox::setBorderColor(unsigned colour) { SetValue<unsigned>(kBorderColorProperty, colour); }

int ComboBox::getPreferredWidth()
{
    if (items_.empty())
        return 0;
    Canvas* canvas = getCanvas();
    Font* font = canvas ? canvas->getFont(fontId) : nullptr;
    const float scale = getFrame() ? getFrame()->getScaleFactor() : 1.0f;
    int widest = 0;
    if (font)
        for (const String& item : items_)
            widest = std::max(widest, font->getTextWidth(item, scale));
    return widest + 2 * textInset;
}

// ---- label ---------------------------------------------------------------------------------------

void ComboBox::setLabelText(const String& text)
{
    if (label_ == nullptr)
        label_ = makeLabel(text);
    label_->setText(text);
    resized();
}

String ComboBox::getLabelText() const { return label_ ? label_->getText() : String(); }

void ComboBox::shown()
{
    if (label_)
        label_->show();
}

void ComboBox::hidden()
{
    if (label_)
        label_->hide();
}

void ComboBox::resized()
{
    if (label_ == nullptr)
        return;
    const Rect box = getRect();
    const int labelWidth = label_->getWidth();
    const int labelHeight = label_->getHeight();
    int x = 0;
    int y = 0;
    if (labelAbove || labelBelow) {
        x = box.left + labelOffsetX + (labelCentred ? (box.width() - labelWidth) / 2 : 0);
        y = labelBelow ? box.bottom + 1 + labelOffsetY : box.top - kLabelAboveGap - (labelHeight - 1) + labelOffsetY;
    } else {
        x = box.left - labelGap - labelWidth + labelOffsetX;
        y = box.top + (box.height() - labelHeight + 1) / 2 + labelOffsetY;
    }
    label_->setRect(x, y, labelWidth, labelHeight);
}

// ---- drawing -------------------------------------------------------------------------------------

void ComboBox::draw(DrawContext& context)
{
    const int width = getWidth();
    const int height = getHeight();
    // The outline's own alpha is dimmed with the box, so that it fades with a dialog.
    context.drawRect(Rect(0, width - 1, 0, height - 1), 0, borderColour_, combinedAlpha(borderColour_, getDrawAlpha()));
    if (selectedIndex_.m_bValid && selectedIndex_.m_val >= items_.size())
        return;
    const String text = getSelectedText();
    Canvas* canvas = getCanvas();
    Font* font = canvas ? canvas->getFont(fontId) : nullptr;
    if (font == nullptr || text.IsEmpty())
        return;
    const int x = centreText ? width / 2 - font->getTextWidth(text, context.getScale()) / 2 : textInset;
    const int y = (height - font->getHeight()) / 2 + textOffsetY;
    context.drawText(*font, Point(x, y), text, getColorProperty(), getDrawAlpha());
}

// ---- the list ------------------------------------------------------------------------------------

bool ComboBox::isPopupOpen() const { return popup_ && popup_->open; }

checked_value<int> ComboBox::getPopupScrollBarWidth() const
{
    Window* bar = popupScrollView_ ? popupScrollView_->getVisibleVerticalScrollBar() : nullptr;
    return bar ? checked_value<int>(bar->getWidth()) : checked_value<int>();
}

bool ComboBox::holdsCapture() const { return getFrame() && getFrame()->getCaptureWindow() == this; }

void ComboBox::performPress()
{
    if (!isPopupOpen())
        keyDown(kPressKey, 0, false);
}

void ComboBox::openPopup(Point point, bool fromPress)
{
    if (items_.empty() || popup_ == nullptr || !popupHost_ || getFrame() == nullptr)
        return;
    Frame* frame = getFrame();
    const Size preferred = popup_->getPreferredSize();
    popup_->setSize(preferred.width, preferred.height);
    const int listHeight = std::min(preferred.height, getMaxPopupHeight());
    popupScrollView_->setSize(preferred.width, listHeight);

    const Point screenOrigin = frame->getScreenOrigin();
    const Point boxPosition = getAbsolutePosition();
    const Point offset = popup_->getPopupOffset();
    Rect placed(Point(screenOrigin.x + boxPosition.x + offset.x, screenOrigin.y + boxPosition.y + offset.y),
        Size(preferred.width, listHeight));
    // A list that would run off the bottom of its screen opens above the box, its last row on the box's first.
    if (placed.bottom > Native::getScreenRectContaining(placed).bottom)
        placed = placed.translated(Point(0, -(getHeight() + listHeight)));
    placed = Native::constrainRectToScreen(placed);

    popupScrollView_->setContentSize(preferred.width, preferred.height);
    popup_->setHoverIndex(selectedIndex_);
    popup_->open = true;

    Frame* popupFrame = popupHost_->getFrame();
    if (popupHost_->getNativeView()) {
        popupHost_->setFrameRect(placed.left, placed.top, placed.width(), placed.height());
        popupHost_->show(true);
    } else {
        popupHost_->createPopup(frame->getNativeView(), nullptr, String("%1 Popup").Arg(getName()), placed, false, true,
            popupStyle(), true);
        if (popupFrame)
            popupFrame->setRuntimeDesignDisabled(frame->isRuntimeDesignDisabled());
        Native::makePopupWindow(popupHost_.get());
    }
    if (popupFrame) {
        popupFrame->makeHostKeyWindow();
        popupFrame->setFocusWindow(popup_);
    }

    const std::weak_ptr<void> alive = TrackingToken();
    popupOpened();
    popup_->opened();
    popupHost_->bringToFront(true, true);
    if (alive.expired())
        return;

    ownerGoingAway_.Disconnect();
    if (auto* ownHost = dynamic_cast<Native::HostWindowBase*>(frame->getHostWindow())) {
        ComboBoxPopup* popup = popup_;
        ownerGoingAway_ = ownHost->goingAway.connect(popup, [popup](Native::HostWindow*) { popup->dismiss(); });
    }

    openPoint_ = checked_value<Point>(point);
    if (fromPress) {
        frame->setCaptureWindow(this);
        pressPoint_ = checked_value<Point>(point);
        pressOpened_ = true;
    } else {
        pressPoint_ = {};
    }
    releaseCommits_ = false;
    hoverArmed_ = false;
    invalidate();
}

void ComboBox::closePopup(bool giveFocusBack)
{
    if (popup_ == nullptr || !popup_->open)
        return;
    const std::weak_ptr<void> alive = TrackingToken();
    popupClosing();
    popup_->closing();
    if (alive.expired())
        return;
    popup_->open = false;
    if (popupHost_)
        popupHost_->closeLater();
    if (giveFocusBack && getFrame()) {
        getFrame()->setFocusWindow(this);
        getFrame()->makeHostKeyWindow();
    }
    invalidate();
}

Point ComboBox::toPopupPoint(Point boxPoint) const
{
    const Point boxScreen = getFrame()->getScreenOrigin();
    const Point boxPosition = getAbsolutePosition();
    const Point popupScreen = popupHost_->getFrame()->getScreenOrigin();
    const Point popupPosition = popup_->getAbsolutePosition();
    return Point(boxScreen.x + boxPosition.x + boxPoint.x - popupScreen.x - popupPosition.x,
        boxScreen.y + boxPosition.y + boxPoint.y - popupScreen.y - popupPosition.y);
}

// ---- input ---------------------------------------------------------------------------------------

bool ComboBox::mouseDown(Point position, std::uint32_t flags)
{
    if (takesFocusOnClick && getFrame())
        getFrame()->setFocusWindow(this);
    if (Keyboard::isAltDown()) {
        altClicked_.emit();
        return true;
    }
    if (isPopupOpen()) {
        // A click on the box while the list shows closes it.
        closePopup(takesFocusOnClick && !notifying_);
        return true;
    }
    if (popupHost_ && popupHost_->isClosing)
        return true;
    if (!items_.empty())
        openPopup(position, true);
    return true;
}

bool ComboBox::mouseMove(Point position, std::uint32_t flags)
{
    if (!holdsCapture())
        return false;
    if (!isPopupOpen() || !pressPoint_.m_bValid || !popupHost_ || popupHost_->getFrame() == nullptr)
        return true;
    Frame* popupFrame = popupHost_->getFrame();
    const Point screenOrigin = getFrame()->getScreenOrigin();
    const Point boxPosition = getAbsolutePosition();
    const Point onScreen(screenOrigin.x + boxPosition.x + position.x, screenOrigin.y + boxPosition.y + position.y);
    const Rect popupOnScreen(popupFrame->getScreenOrigin(), popupFrame->getSize());
    if (!popupOnScreen.contains(onScreen))
        return true;
    const Point inPopup = toPopupPoint(position);
    const bool insideList = inPopup.x >= 0 && inPopup.y >= 0 && inPopup.x <= popup_->getWidth() - 1
        && inPopup.y <= popup_->getHeight() - 1;
    if (insideList && distance(position, pressPoint_.m_val) >= kDragThreshold) {
        releaseCommits_ = true;
        hoverArmed_ = true;
    }
    popup_->mouseMove(inPopup, flags);
    return true;
}

bool ComboBox::mouseUp(Point position, std::uint32_t flags)
{
    if (!holdsCapture())
        return false;
    const std::weak_ptr<void> alive = TrackingToken();
    if (releaseCommits_ && isPopupOpen())
        popup_->commitAtPoint(toPopupPoint(position));
    if (alive.expired())
        return true;
    // A release without a drag into the list leaves it open for a second click.
    pressOpened_ = false;
    pressPoint_ = {};
    releaseCommits_ = false;
    if (getFrame())
        getFrame()->clearCaptureWindow();
    invalidate();
    return true;
}

bool ComboBox::keyDown(std::uint32_t key, std::uint32_t flags, bool repeat)
{
    const bool upDown = key == kUpKey || key == kDownKey;
    const bool leftRight = key == kLeftKey || key == kRightKey;
    if (key == kPressKey || (upDown && opensOnUpDown()) || (leftRight && opensOnLeftRight())) {
        if (!items_.empty() && getFrame()) {
            const Point mouse = getFrame()->getMousePosition();
            const Point position = getAbsolutePosition();
            openPopup(Point(mouse.x - position.x, mouse.y - position.y), false);
        }
        return true;
    }
    if (!upDown && !leftRight)
        return false;
    const unsigned count = static_cast<unsigned>(items_.size());
    if (count == 0)
        return true;
    const bool forward = key == kRightKey || key == kDownKey;
    const unsigned next = steppedIndex(selectedIndex_, count, forward);
    if (selectedIndex_.m_bValid && next == selectedIndex_.m_val)
        return true;
    selectAndNotify(next);
    return true;
}

} // namespace UI
