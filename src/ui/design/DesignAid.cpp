/*
 * Builds the designer's tool window and keeps it in step with the frame being designed. The live
 * frame and the selection come in from outside, and refreshReadout() rewrites the controls from
 * them; edits go the other way, through the live frame's DesignSession, and do nothing while there
 * is none. Options are kept in a settings store shared with the canvas where it has one. The
 * property editor, window maker and window tree are made on first request by installed makers,
 * each in its own host window, and are then hidden and shown again. installLayoutDesigner() hooks
 * all this into the canvas and has to run before the first aid is made.
 */
#include "ui/design/DesignAid.h"
#include "ui/design/PixelZoom.h"
#include "ui/design/PropertyEditor.h"
#include "ui/design/WindowMaker.h"
#include "ui/design/WindowTree.h"

#include "base/ConfigFile.h"
#include "base/File.h"
#include "base/Path.h"
#include "base/Resources.h"
#include "controller/BoolParamConfigFile.h"
#include "controller/FloatParamConfigFile.h"
#include "controller/Param.h"
#include "ui/core/Canvas.h"
#include "ui/core/Design.h"
#include "ui/core/Frame.h"
#include "ui/core/HostWindow.h"
#include "ui/design/DesignSession.h"
#include "ui/design/PaletteEditor.h"
#include "ui/design/ToolWindow.h"
#include "ui/draw/Image.h"
#include "ui/draw/PNGImage.h"
#include "ui/native/Alerts.h"
#include "ui/native/FilePanels.h"
#include "ui/native/HostWindowBase.h"
#include "ui/native/HostWindowStyle.h"
#include "ui/native/PlatformSupport.h"
#include "ui/widgets/SimpleEdit.h"
#include "ui/widgets/SimplePushButton.h"
#include "ui/widgets/SimpleSliderGroup.h"
#include "ui/widgets/buttons/CheckBox.h"
#include "ui/widgets/display/MultiText.h"
#include "ui/widgets/display/Text.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>

namespace UI {

namespace {

// Shared by all aids and built on first use. The magnifier's maker is read once, while an aid is
// constructed; the other makers are read whenever their tool is asked for.
DesignAid::Tools& installedTools()
{
    static DesignAid::Tools tools;
    return tools;
}

constexpr int kPointerFieldInitialWidth = 150;
constexpr int kPointerFieldWidth = 120;
constexpr int kPointerLabelGap = 51;
constexpr int kPointerLabelWidth = 10;
constexpr int kCheckBoxSize = 14;
constexpr int kSliderWidth = 200;
constexpr int kSliderHeight = 15;
// Gaps are added to an inclusive right or bottom edge, so a gap of 5 leaves four empty pixels: a
// row whose bottom is 19 is followed by one that starts at 24.
constexpr int kRowGap = 5;
constexpr int kButtonGap = 3;
constexpr int kFieldGap = 4;
constexpr int kButtonCaptionPadding = 10;
constexpr int kFixedRowsHeight = 48;
constexpr int kKeyF = 70;
constexpr int kKeyDown = 0;
// Edges are inclusive, hence the - 1: 200 to 449 is 250 pixels wide, and 200 to 749 is 550 pixels
// high. open() may widen it.
const Rect kFirstContentRect(200, 200 + 250 - 1, 200, 200 + 550 - 1);
// Room kept right of the widest row.
constexpr int kRightMargin = 5;

const char* const kSnapHelp
    = "Double click in your UI to add a vertical guide.\nAlt+double click to add a horizontal guide. Click and drag "
      "to move guides.\nPress delete or backspace to delete the highlighted guide.\nTurn this option on to snap to "
      "guides when moving and resizing windows,\nand to snap guides to selected windows when moving guides.\nThis "
      "will also enable snapping to the edges and centers of selected windows\nwhen dragging a single selected "
      "window (cmd/ctrl+drag).";

const char* const kGeometryNames[4]
    = {"Geometry Edit X", "Geometry Edit Y", "Geometry Edit Width", "Geometry Edit Height"};
const char* const kGeometryLetters[4] = {"x", "y", "w", "h"};

int heightOf(const Window* window) { return window ? window->getHeight() : 0; }

/// Places `window` at `left`, `gap` pixels below `above`, keeping its size.
void placeBelow(Window* window, const Window* above, int gap)
{
    window->setRect(above->getRect().left, above->getRect().bottom + gap, window->getWidth(), window->getHeight());
}

String addressText(const Window* window)
{
    // Sixteen digits and the terminator need 17 bytes, so the buffer has room to spare. Short
    // addresses are padded with zeros: 7F3A10 is shown as 0x00000000007F3A10.
    char digits[32];
    std::snprintf(digits, sizeof digits, "%016" PRIXPTR, reinterpret_cast<std::uintptr_t>(window));
    return String("0x%1").Arg(String(digits));
}

} // namespace

// Replaces the whole set, so a maker left empty in the argument is gone afterwards. To change one
// tool, start from a copy of getTools(). A magnifier that an aid already holds is not affected.
void DesignAid::setTools(Tools tools) { installedTools() = std::move(tools); }

const DesignAid::Tools& DesignAid::getTools() { return installedTools(); }

// ---- construction ---------------------------------------------------------------------------------

Text* DesignAid::makeText(const String& name, const String& text)
{
    return new Text(
        getFrame(), this, name, text, {}, DynamicLayout::Internal, {}, checked_value<unsigned>(kTextColor), {}, true);
}

SimplePushButton* DesignAid::makeButton(const String& name, const String& caption, const String& toolTip)
{
    auto* button = new SimplePushButton(getFrame(), this, name, caption);
    if (!toolTip.IsEmpty())
        button->setToolTip(toolTip);
    return button;
}

// Changes the width alone: a caption 30 pixels wide gives a button of 40. The width lasts, because
// resized() moves these buttons but passes their own size back to them.
void DesignAid::fitButtonToCaption(SimplePushButton* button)
{
    const Rect& r = button->getRect();
    button->setRect(r.left, r.top, button->getCaptionTextWidth() + kButtonCaptionPadding, r.height());
}

// The order of the steps matters. The settings come first because the magnifier and the stored
// options read them. The controls must all exist before the empty selection is set near the end,
// since that writes to nearly all of them.
DesignAid::DesignAid(Frame* frame)
    : Window(frame, nullptr, kWindowName)
{
    // The canvas holds the aid; its frame must not delete it as well.
    setDeleteWithParent(false);
    Canvas* canvas = frame->getCanvas();
    // Either way there is a store from here on: the canvas's own when it has one, otherwise a new
    // one under the toolkit's preferences domain.
    settings_ = canvas && canvas->configFile ? canvas->configFile
                                             : std::make_shared<Util::ConfigFile>(Canvas::kPreferencesDomain);

    statusText_ = makeText(String("ObjectInfoText"), String());
    nameText_ = makeText(String("Window Name Text"), String());
    pointerLabel_ = makeText(String("Window Ptr label"), String("&"));
    pointerField_ = new SimpleEdit(frame, this, String("Window ptr Edit"), String());
    pointerField_->setRect(pointerField_->getRect().left, pointerField_->getRect().top, kPointerFieldInitialWidth,
        pointerField_->getHeight());
    pointerField_->textEnteredSignal().connect(this, [this] { onPointerEdited(); });

    // Without an installed maker the aid stays without a magnifier, and so layout, tab order and
    // the freeze key each test for null.
    if (const auto& maker = installedTools().makePixelZoom)
        pixelZoom_ = maker(*frame, settings_.get());

    // The index order x, y, width, height is shared by the two name tables, refreshReadout() and
    // onGeometryEdited(); change one and the others must follow.
    for (int i = 0; i < 4; ++i) {
        auto* field = new SimpleEdit(frame, this, String(kGeometryNames[i]), String());
        field->textEnteredSignal().connect(this, [this] { onGeometryEdited(); });
        field->alignment = 2;
        field->invalidate();
        field->setWidth(kGeometryFieldWidth);
        // The letter is a child of the field and not of the aid, so it moves along with the field
        // and resized() does not place it.
        auto* letter = new Text(frame, field, String(kGeometryNames[i]) + "Text", String(kGeometryLetters[i]), {},
            DynamicLayout::Internal, checked_value<Point>(Point(3, 3)), checked_value<unsigned>(kTextColor), {}, true);
        (void)letter;
        geometryFields_[i] = field;
    }

    // Snapping is a stored option, and the box works on its parameter. The force and hide boxes
    // below are given no parameter, so their state lives in the boxes alone and is not kept in the
    // settings.
    snapParam_ = std::make_shared<Controller::BoolParamConfigFile>(true, settings_.get(), kSnapKey, false);
    snapBox_ = new CheckBox(
        frame, this, String("Snap To Guides CheckBox"), String("Snap to guides (G) [?]"), snapParam_.get());
    if (snapBox_->getLabel())
        snapBox_->getLabel()->setToolTip(String(kSnapHelp));
    snapBox_->setSize(kCheckBoxSize, kCheckBoxSize);

    forceBox_ = new CheckBox(
        frame, this, String("Force Design Enabled CheckBox"), String("Force design mode on (D) [?]"), nullptr);
    forceBox_->setSize(kCheckBoxSize, kCheckBoxSize);

    hideBox_ = new CheckBox(frame, this, String("Hide Window CheckBox"), String("Hide Window"), nullptr);
    hideBox_->setSize(kCheckBoxSize, kCheckBoxSize);
    // The user-change signal is the one to connect here, because refreshReadout() also calls
    // setChecked() on this box, merely to show the state of the selection.
    hideBox_->userChangedSignal().connect(this, [this] { onHideToggled(); });

    propertyEditorVisible_
        = std::make_shared<Controller::BoolParamConfigFile>(false, settings_.get(), kPropertyEditorVisibleKey, false);
    // While there is no live session, showPropertyEditor() returns before it touches the
    // parameter. A stored true therefore survives construction, and a later syncPropertyEditor()
    // can open the editor.
    if (propertyEditorVisible_->Get())
        showPropertyEditor();
    else
        Controller::SetWithGesture<bool>(*propertyEditorVisible_, false);

    resourceLabel_ = makeText(String("Resource Path Label"), String("Resource Override Path"));
    resourceField_ = new SimpleEdit(frame, this, String("Resource Path Edit"), String());
    resourceField_->setToolTip(String("Resource Folder"));
    resourceField_->textEnteredSignal().connect(this, [this] { onResourcePathEdited(); });
    resourceField_->textChangedSignal().connect(this, [this] { onResourcePathEdited(); });
    resourceBrowse_ = makeButton(
        String("Resource Path Browse Button"), String("..."), String("Browse for Resource Override folder"));
    resourceBrowse_->clickedSignal().connect(this, [this] { browseResourceFolder(); });
    resourceClear_
        = makeButton(String("Resource Path Clear Button"), String("Clear"), String("Clear Resource Override folder"));
    resourceClear_->clickedSignal().connect(this, [this] { clearResourceFolder(); });
    fitButtonToCaption(resourceBrowse_);
    fitButtonToCaption(resourceClear_);

    guideLabel_ = makeText(String("Guide Image Path Label"), String("Guide Image Path"));
    guideField_ = new SimpleEdit(frame, this, String("GuideImage Path Edit"), String());
    guideField_->setToolTip(String("Guide Image Path"));
    // An empty field is passed on as it is instead of being made absolute, because
    // loadGuideImage() takes an empty path as the request to remove the guide image.
    auto loadFromField = [this] {
        const String text = guideField_->getText();
        loadGuideImage(text.IsEmpty() ? text : Util::Path::MakeAbsolute(text));
    };
    guideField_->textEnteredSignal().connect(this, loadFromField);
    guideField_->textChangedSignal().connect(this, loadFromField);
    guideBrowse_
        = makeButton(String("GuideImage Path Browse Button"), String("..."), String("Browse for Guide Image path"));
    guideBrowse_->clickedSignal().connect(this, [this] { browseGuideImage(); });
    guideClear_ = makeButton(String("GuideImage Path Clear Button"), String("Clear"), String("Clear Guide Image path"));
    // Emptying the text is all that is needed: the text-changed signal leads to loadFromField, and
    // that removes the picture.
    guideClear_->clickedSignal().connect(this, [this] { guideField_->setText(String()); });
    fitButtonToCaption(guideBrowse_);
    fitButtonToCaption(guideClear_);

    // Holds a percentage from 0 to 100, the range that onOpacityChanged() scales to an alpha of 0
    // to 255.
    opacityParam_ = std::make_shared<Controller::FloatParamConfigFile>(
        settings_.get(), kOpacityKey, kDefaultOpacityPercent, value_range<float>{0.0f, 100.0f});
    opacityParam_->ValueChangedSignal().connect(this, [this](float percent) { onOpacityChanged(percent); });
    opacitySlider_ = new SimpleSliderGroup(frame, this, String("GuideImage Opacity Slider"),
        String("Guide Image Opacity"), Orientation::Horizontal, opacityParam_.get());
    opacitySlider_->setSize(kSliderWidth, kSliderHeight);
    opacitySlider_->setLabelOffset(-133, 1);
    opacitySlider_->setUnitsText(String("%"));
    opacitySlider_->setUnitLabelOffset(36, 0);

    // The order must match the button indices used by onButtonClicked() and updateSaveButton(). A
    // button's position in this table is the number its click handler passes on, captured by value
    // so that each handler keeps its own.
    static const struct {
        const char* name;
        const char* caption;
    } kButtons[4] = {
        {"Edit Properties Button", "Show/hide property editor (E)"},
        {"Save Layout Button", "Save All layout files (shift+S)"},
        {"Toggle Visibility Button", "Show/hide design aid (H)"},
        {"More Options Button", "More options..."},
    };
    for (int i = 0; i < 4; ++i) {
        buttons_[i] = makeButton(String(kButtons[i].name), String(kButtons[i].caption), String());
        buttons_[i]->setWidth(kButtonWidth);
        buttons_[i]->clickedSignal().connect(this, [this, i] { onButtonClicked(i); });
    }

    frame->setBackgroundColor(checked_value<std::uint32_t>(kBackgroundColor));
    // Takes the aid's own frame out of design. open() and the pointer hook both skip such frames
    // when they choose what to magnify, so the aid does not become its own subject.
    frame->setRuntimeDesignDisabled(true);
    frame->setPaintEnabled(true);
    frame->setRootWindow(this);

    // Setting an empty selection runs refreshReadout(), which gives the controls their first texts
    // and enabled states.
    setSelectedWindows({});
    updateTabOrder();

    // The folder is put back only now, with the field's handlers connected, so a change signal
    // from setText() finds onResourcePathEdited() ready. The earlier refreshReadout() judged the
    // save button by an empty field, which is why it is updated once more. Without a canvas there
    // is no key to read, and the field stays empty.
    const String stored = canvas ? settings_->GetString(canvas->resourceOverrideKey, String()) : String();
    resourceField_->setText(stored);
    updateSaveButton();
}

DesignAid::~DesignAid()
{
    // Tools first: they follow this aid's signals and read its selection.
    propertyEditor_.reset();
    // A host goes after the tool inside it. The tool sits in the host's frame but was marked as
    // not deleted with its parent, so it is freed here and must be gone before that frame is.
    propertyEditorHost_.reset();
    windowMaker_.reset();
    windowMakerHost_.reset();
    windowTree_.reset();
    windowTreeHost_.reset();
    snapParam_.reset();
    propertyEditorVisible_.reset();
    opacityParam_.reset();
}

// ---- the window -----------------------------------------------------------------------------------

Native::HostWindow* DesignAid::getHostWindow() const { return getFrame() ? getFrame()->getHostWindow() : nullptr; }

// A host window can exist before open() has ever run, so its own state is not enough: the flag
// tells that the aid was really opened.
bool DesignAid::isShown() const
{
    Native::HostWindow* host = getHostWindow();
    return opened_ && host && host->isShowing();
}

void DesignAid::open()
{
    // The cast gives null both when there is no host and when the host is of another kind, and in
    // either case nothing is opened.
    auto* host = dynamic_cast<Native::HostWindowBase*>(getHostWindow());
    if (!host)
        return;
    if (!opened_) {
        Native::HostWindowStyle style;
        style.panel = true;
        style.resizable = true;
        style.closable = true;
        style.minimizable = true;
        // Wide enough for the longest row: the rows keep their places whatever the width, so a narrower
        // window would cut the path fields, their buttons and the check boxes' labels off.
        const int needed = neededWidth();
        // Only the right edge moves. With 420 pixels needed it becomes 200 + 420 - 1 = 619, a
        // width of 420; with 180 needed the initial 250 stays.
        Rect content = kFirstContentRect;
        content.right = content.left + std::max(content.width(), needed) - 1;
        // The conversion gets the same style and title as the window itself, so that borders and
        // title bar are added around the content and do not eat into the rows' width.
        const Rect outer = Native::frameRectForContentRect(content, false, style, kTitle);
        // The needed width is also the lower limit for later resizing, so the rows cannot be cut
        // off by hand. Height needs no such limit here, since the magnifier gives way first, down
        // to one pixel.
        host->minWidth = std::max(kMinimumContentWidth, needed);
        host->minHeight = 0;
        host->open(nullptr, nullptr, kTitle, outer, false, false, style, false, true);
        // Closing only hides. The refusal keeps the host alive, so the next open() can show it
        // again. Connecting inside the first-time branch means that reopening does not add a
        // second handler.
        host->closeRequested.connect(this, [this, host] {
            host->refuseClose = true;
            hideAid();
        });
        host->setTitle(kTitle, false);
        opened_ = true;
    }
    host->bringToFront(true, true);
    host->show(true);
    // The pointer hook sets the source when the pointer enters a frame. A pointer that is already
    // inside one when the aid opens needs this search instead. Should several frames match, the
    // last in the canvas's list wins.
    if (Canvas* canvas = getCanvas())
        for (Frame* frame : canvas->frames)
            if (frame && frame->isMouseInside() && !frame->isRuntimeDesignDisabled() && pixelZoom_)
                pixelZoom_->setSourceFrame(frame);
    refreshReadout();
}

void DesignAid::hideAid()
{
    if (opened_)
        if (Native::HostWindow* host = getHostWindow())
            host->hide();
    // Done even if the aid was never opened. isForceDesignMode() reads this box directly, so a
    // tick left behind would keep design mode forced on while the box that controls it is out of
    // reach.
    forceBox_->setChecked(false);
}

void DesignAid::closeTools()
{
    hideAid();
    // The hosts are hidden directly, not through onPropertyEditorClosed(), so the stored
    // visibility flag keeps its value and syncPropertyEditor() can bring the editor back. A null
    // entry is a tool that has not been made yet.
    for (const auto& host : {propertyEditorHost_.get(), windowMakerHost_.get(), windowTreeHost_.get()})
        if (host)
            host->hide();
}

// ---- the frame under design -----------------------------------------------------------------------

DesignSession* DesignAid::getLiveSession() const { return DesignSession::of(liveFrame_); }

void DesignAid::setLiveFrame(Frame* frame)
{
    if (frame == liveFrame_)
        return;
    // The selection is emptied before the signal goes out, so a listener that reads it does not
    // find windows of the previous frame. selectionChanged is not emitted here; listeners that
    // show the selection must follow liveFrameChanged as well. A null frame means that nothing is
    // being designed.
    liveFrame_ = frame;
    selected_.clear();
    liveFrameChanged.emit();
    refreshReadout();
}

// A selection in another frame makes that frame the live one first, so listeners see the frame
// change with an empty selection and then the new selection. Only the first window is asked for
// its frame: all of them must belong to the same one. An empty selection leaves the live frame as
// it is.
void DesignAid::setSelectedWindows(const std::vector<Window*>& windows)
{
    if (!windows.empty() && windows.front()->getFrame() != liveFrame_) {
        liveFrame_ = windows.front()->getFrame();
        selected_.clear();
        liveFrameChanged.emit();
        refreshReadout();
    }
    selected_ = windows;
    refreshReadout();
    selectionChanged.emit();
}

void DesignAid::forgetWindow(Window* window)
{
    // The pointer is compared but not followed, so this works for a window that is just being
    // destroyed. Neither the readout nor the listeners are told; what is displayed stays until the
    // next refreshReadout().
    selected_.erase(std::remove(selected_.begin(), selected_.end(), window), selected_.end());
}

void DesignAid::setStatusText(const String& text) { statusText_->setText(text); }

String DesignAid::getStatusText() const { return statusText_->getText(); }

void DesignAid::setGeometryField(int index, bool enabled, const String& text)
{
    geometryFields_[index]->setEnabled(enabled);
    geometryFields_[index]->setText(text);
}

// Hangs on the right edge of the name text, so it has to run again after that text is set. With
// the name ending at 104, the label covers 155 to 164 and the field covers 167 to 286.
void DesignAid::placePointerRow()
{
    const Rect& name = nameText_->getRect();
    pointerLabel_->setRect(name.right + kPointerLabelGap, name.top, kPointerLabelWidth, name.height());
    const Rect& label = pointerLabel_->getRect();
    pointerField_->setRect(label.right + kFieldGap - 1, label.top, kPointerFieldWidth, label.height());
}

// Rewrites the controls from the session and the selection, and is called after any change to
// either. With no windows selected it shows the selected guides, if there are any; otherwise it
// shows the bounds of the windows.
void DesignAid::refreshReadout()
{
    DesignSession* session = getLiveSession();
    const bool live = session && session->isLive();
    const std::size_t n = selected_.size();
    if (n == 0) {
        hideBox_->setEnabled(false);
        hideBox_->setChecked(false);
        snapBox_->setEnabled(live);
        forceBox_->setEnabled(live);
        for (SimplePushButton* button : buttons_)
            button->setEnabled(live);
        updateSaveButton();
        if (!live)
            statusText_->setText(String());
        nameText_->setText(live ? String("No selection") : String("No live design frame is active"));
        pointerField_->setText(String());
        placePointerRow();
        for (int i = 0; i < 4; ++i)
            setGeometryField(i, false, String());
        if (!live)
            return;
        const std::vector<int> vertical = session->getSelectedGuides(DesignSession::Vertical);
        const std::vector<int> horizontal = session->getSelectedGuides(DesignSession::Horizontal);
        const std::size_t v = vertical.size();
        const std::size_t h = horizontal.size();
        if (v + h == 0)
            return;
        // The word brings its own trailing space, so a mixed choice can leave it out: two vertical
        // guides read "2 vertical guides selected", one vertical and two horizontal read "3 guides
        // selected".
        const char* word = v == 0 ? "horizontal " : h == 0 ? "vertical " : "";
        if (v + h == 1)
            nameText_->setText(String("One %1guide selected").Arg(word));
        else
            nameText_->setText(String("%1 %2guides selected").Arg(static_cast<unsigned>(v + h)).Arg(word));
        placePointerRow();
        // With several guides on one axis the first one's position stands for them all. Width and
        // height stay blank and disabled, as the loop above left them.
        if (v > 0)
            setGeometryField(0, true, String("%1").Arg(vertical.front()));
        if (h > 0)
            setGeometryField(1, true, String("%1").Arg(horizontal.front()));
        return;
    }

    bool hidden = false;
    if (n == 1) {
        nameText_->setText(selected_.front()->getName());
        pointerField_->setText(addressText(selected_.front()));
        hidden = !selected_.front()->isVisible();
    } else {
        nameText_->setText(String("%1 windows selected").Arg(static_cast<unsigned>(n)));
        pointerField_->setText(String());
        // The box is ticked only if all the selected windows are hidden. A mixed selection shows
        // it clear, so the first click hides the rest.
        hidden = std::none_of(selected_.begin(), selected_.end(), [](const Window* w) { return w->isVisible(); });
    }
    placePointerRow();

    // The position shown is the top left corner of the box around the selection: windows at x 10
    // and 40 show 10. onGeometryEdited() computes the same corner to turn an entry into a shift,
    // so the two must stay alike.
    int left = selected_.front()->getRect().left;
    int top = selected_.front()->getRect().top;
    bool fixedWidth = false;
    bool fixedHeight = false;
    bool sameWidth = true;
    bool sameHeight = true;
    for (const Window* w : selected_) {
        left = std::min(left, w->getRect().left);
        top = std::min(top, w->getRect().top);
        fixedWidth = fixedWidth || w->hasFixedWidth();
        fixedHeight = fixedHeight || w->hasFixedHeight();
        sameWidth = sameWidth && w->getWidth() == selected_.front()->getWidth();
        sameHeight = sameHeight && w->getHeight() == selected_.front()->getHeight();
    }
    setGeometryField(0, true, String("%1").Arg(left));
    setGeometryField(1, true, String("%1").Arg(top));
    // One window of fixed width is enough to lock the width for the whole selection. Differing
    // widths show "[...]", which does not parse as a number, so onGeometryEdited() leaves each
    // window its own. Height works the same way.
    setGeometryField(2, !fixedWidth, sameWidth ? String("%1").Arg(selected_.front()->getWidth()) : String("[...]"));
    setGeometryField(3, !fixedHeight, sameHeight ? String("%1").Arg(selected_.front()->getHeight()) : String("[...]"));
    snapBox_->setEnabled(true);
    forceBox_->setEnabled(true);
    hideBox_->setEnabled(true);
    hideBox_->setChecked(hidden);
    for (SimplePushButton* button : buttons_)
        button->setEnabled(true);
    // Has to follow the loop, which has just enabled the save button with the others; without an
    // override folder it is switched off again here.
    updateSaveButton();
}

// ---- options --------------------------------------------------------------------------------------

bool DesignAid::isSnapToGuides() const { return snapParam_->Get(); }

// Changes the parameter and not the box, so a key and a click on the box act on one and the same
// stored state.
void DesignAid::toggleSnapToGuides() { Controller::SetWithGesture<bool>(*snapParam_, !snapParam_->Get()); }

bool DesignAid::isForceDesignMode() const { return forceBox_->isChecked(); }

void DesignAid::toggleForceDesignMode() { forceBox_->setChecked(!forceBox_->isChecked()); }

// ---- handlers -------------------------------------------------------------------------------------

void DesignAid::onHideToggled()
{
    const bool hide = hideBox_->isChecked();
    // All selected windows get the same state, so a mixed selection ends up uniform. The layout's
    // hidden flag is set together with the actual visibility, to keep the two in agreement.
    for (Window* window : selected_) {
        if (hide)
            window->hide();
        else
            window->show();
        window->setHiddenByLayout(hide);
    }
}

void DesignAid::onOpacityChanged(float percent)
{
    if (DesignSession* session = getLiveSession()) {
        // Scales percent to a byte and rounds halves up: 50 gives 127.5 and so 128, 100 gives 255.
        // Without a live session the stored percentage is all that changes.
        const long alpha = std::lround(percent / 100.0f * 255.0f);
        session->setGuideImageAlpha(static_cast<unsigned>(alpha) & 0xFFu);
    }
}

void DesignAid::onPointerEdited()
{
    // The address is for reading. Whatever was typed is dropped and the current text put back; it
    // is not turned into a pointer. With several windows or none the field goes blank.
    pointerField_->setText(selected_.size() == 1 ? addressText(selected_.front()) : String());
}

void DesignAid::onGeometryEdited()
{
    DesignSession* session = getLiveSession();
    if (!session)
        return;
    // A field that does not parse, such as a blank one or "[...]", leaves its value invalid, and
    // below that means: keep what is there.
    checked_value<int> values[4];
    for (int i = 0; i < 4; ++i)
        values[i] = geometryFields_[i]->getText().ToInt(10);
    if (selected_.empty()) {
        // With no windows selected, x and y apply to the selected guides. The field of an axis
        // without a selected guide is blank, so that axis is left alone.
        if (values[0])
            session->moveSelectedGuides(values[0].Value(), DesignSession::Vertical);
        if (values[1])
            session->moveSelectedGuides(values[1].Value(), DesignSession::Horizontal);
        refreshReadout();
        return;
    }
    int left = selected_.front()->getRect().left;
    int top = selected_.front()->getRect().top;
    for (const Window* w : selected_) {
        left = std::min(left, w->getRect().left);
        top = std::min(top, w->getRect().top);
    }
    // The selection moves as a group. With windows at x 10 and 40, entering 25 gives a shift of
    // 15, and they land at 25 and 55.
    const int dx = values[0] ? values[0].Value() - left : 0;
    const int dy = values[1] ? values[1].Value() - top : 0;
    // One snapshot before the loop covers the whole edit, so a single undo takes back the change
    // to all the windows.
    session->pushUndoSnapshot();
    // The loop walks a copy, so it stays valid even if applying a rectangle leads back here and
    // changes the selection.
    const std::vector<Window*> windows = selected_;
    for (Window* w : windows) {
        const Rect& r = w->getRect();
        const int width = values[2] ? values[2].Value() : r.width();
        const int height = values[3] ? values[3].Value() : r.height();
        // The second corner handed to the session is inclusive: a window 120 wide placed at x 25
        // ends at 25 + 120 - 1 = 144.
        const Point topLeft(r.left + dx, r.top + dy);
        session->applyWindowRect(
            w, topLeft, Point(topLeft.x + width - 1, topLeft.y + height - 1), DesignSession::kHandleNone);
    }
    // Reads the windows back, so the fields show the rectangles they have now and not the text
    // that was typed.
    refreshReadout();
}

void DesignAid::onResourcePathEdited()
{
    const String folder = Util::Path::MakeFolder(resourceField_->getText());
    // The override is in force before the signal goes out, so listeners that look up resources
    // already get them from the new folder.
    applyResourceOverrideFolder(folder);
    updateSaveButton();
    overrideFolderChanged.emit();
}

void DesignAid::applyResourceOverrideFolder(const String& folder)
{
    Util::Resources::Instance().SetOverrideFolder({folder, true});
    // The setting is stored under a key that belongs to the canvas; without one the override still
    // works but is not remembered. An empty folder is stored as an empty string and is not
    // normalized, and the constructor reads it back as no override.
    if (Canvas* canvas = getCanvas())
        settings_->SetString(
            canvas->resourceOverrideKey, folder.IsEmpty() ? String("") : Util::Path::Normalize(folder));
}

void DesignAid::browseResourceFolder()
{
    const String chosen = Native::chooseFolderDialog(Util::Path::MakeFolder(resourceField_->getText()),
        String("Select Resource Directory"), getFrame()->getNativeView());
    // Nothing was chosen, so the current override stays. Going on with the empty string would
    // clear it.
    if (chosen.IsEmpty())
        return;
    resourceField_->setText(Util::Path::Normalize(chosen));
    applyResourceOverrideFolder(chosen);
}

void DesignAid::clearResourceFolder()
{
    resourceField_->setText(String());
    applyResourceOverrideFolder(Util::Path::MakeFolder(resourceField_->getText()));
}

void DesignAid::updateSaveButton()
{
    // Any text in the field counts; whether the folder exists is not looked at. The tool tip tells
    // the user why the button is off.
    const bool hasFolder = !resourceField_->getText().IsEmpty();
    SimplePushButton* save = buttons_[SaveLayout];
    save->setEnabled(hasFolder);
    save->setToolTip(hasFolder ? String("Save all the layout files to Override Folder")
                               : String("Set Resource Override Folder to specify where to save layout files"));
}

void DesignAid::browseGuideImage()
{
    Native::OpenPanelOptions options;
    options.title = "Select Guide Image";
    options.parent = getFrame()->getNativeView();
    options.filterDescription = "PNG Images";
    options.filter = "*.png";
    options.extensions = ".png\n";
    // The field may hold a relative path. It is made absolute before it is split, so that the
    // panel starts in the folder of the current image.
    if (!guideField_->getText().IsEmpty()) {
        const String current = Util::Path::MakeAbsolute(guideField_->getText());
        options.folder = Util::Path::Directory(current);
        options.fileName = Util::Path::FileName(current);
    }
    const String chosen = Native::openFileDialog(options);
    // Setting the text is also what loads the picture, by way of the field's change signal. If no
    // file was chosen, the guide stays as it is.
    if (!chosen.IsEmpty())
        guideField_->setText(Util::Path::NormalizeFile(chosen.ReplaceChar('\\', '/')));
}

// With a live session, any result other than a decoded picture removes the present guide, so an
// old picture does not linger under a new path. An empty path does so silently; a missing or
// unreadable file also brings up a message.
void DesignAid::loadGuideImage(const String& path)
{
    DesignSession* session = getLiveSession();
    if (!session)
        return;
    if (path.IsEmpty()) {
        session->setGuideImage(nullptr);
        return;
    }
    // For the messages only; the file itself is looked up and read under the path as given.
    const String shown = path.ReplaceChar('\\', '/');
    void* view = getFrame() ? getFrame()->getNativeView() : nullptr;
    if (!Util::File::Exists(path)) {
        session->setGuideImage(nullptr);
        Native::showMessageBox(view, String("File Not Found"), String("The image %1 does not exist.").Arg(shown), 0, 0);
        return;
    }
    // Two failures share one message below. A failed read supplies its own reason and a failed
    // decode gets a fixed one; in both cases bits is still null, and that is what the check tests.
    const auto bytes = Util::File::ReadFile(path);
    std::shared_ptr<DIBits> bits;
    String reason;
    if (!bytes)
        reason = bytes.GetError().GetText();
    else if (!(bits = decodePNG(static_cast<int>(bytes.Value().size()), bytes.Value().data())))
        // Whatever the file holds, a guide that does not decode is no guide at all.
        reason = "not a PNG image";
    if (!bits) {
        session->setGuideImage(nullptr);
        Native::showMessageBox(view, String("Image Load Failed"),
            String("The image %1 failed to load. (%2)").Arg(shown).Arg(reason), 0, 0);
        return;
    }
    session->setGuideImage(std::make_shared<Image>(bits));
}

void DesignAid::onButtonClicked(int index)
{
    DesignSession* session = getLiveSession();
    if (!session)
        return;
    switch (index) {
    case EditProperties:
        togglePropertyEditor();
        break;
    case SaveLayout:
        session->saveLayout(false);
        break;
    case ToggleVisibility:
        session->toggleDesignAidVisible();
        break;
    case MoreOptions:
        showMoreOptionsMenu();
        break;
    default:
        break;
    }
}

void DesignAid::updateTabOrder()
{
    // The magnifier's stops come first, as it sits at the top. The pointer field, the hide box,
    // the path rows and the opacity slider are not part of this order.
    std::vector<Window*> order;
    if (pixelZoom_)
        pixelZoom_->appendTabOrder(order);
    for (SimpleEdit* field : geometryFields_)
        order.push_back(field);
    order.push_back(snapBox_);
    order.push_back(forceBox_);
    for (SimplePushButton* button : buttons_)
        order.push_back(button);
    getFrame()->setTabOrder(order);
}

// ---- tools ----------------------------------------------------------------------------------------

std::unique_ptr<Native::HostWindow> DesignAid::makeToolHost(const String& name)
{
    // Design is disallowed on the canvas while the host and its frame are made, so that a tool's
    // frame does not itself become one to design. The previous value is put back, not simply true,
    // because design may have been off already. The result can be null or have no frame, and
    // callers must test for both.
    Canvas* canvas = getCanvas();
    if (!canvas)
        return nullptr;
    const bool allowed = canvas->runtimeDesignAllowed;
    canvas->runtimeDesignAllowed = false;
    auto host = Native::createHostWindow(canvas, name, nullptr, settings_.get());
    canvas->runtimeDesignAllowed = allowed;
    if (host && host->getFrame())
        host->getFrame()->setRuntimeDesignDisabled(true);
    return host;
}

void DesignAid::togglePropertyEditor()
{
    // The stored flag records what the user wants. If the editor cannot be shown just now, the
    // flag stays true and a later syncPropertyEditor() tries again.
    Controller::SetWithGesture<bool>(*propertyEditorVisible_, !propertyEditorVisible_->Get());
    syncPropertyEditor();
}

void DesignAid::syncPropertyEditor()
{
    if (propertyEditorVisible_->Get()) {
        showPropertyEditor();
        return;
    }
    if (propertyEditorHost_)
        propertyEditorHost_->hide();
    Controller::SetWithGesture<bool>(*propertyEditorVisible_, false);
}

void DesignAid::onPropertyEditorClosed()
{
    if (propertyEditorHost_)
        propertyEditorHost_->hide();
    // Clearing the stored flag keeps the editor closed for the next session too, unlike
    // closeTools(), which hides the host and leaves the flag alone.
    Controller::SetWithGesture<bool>(*propertyEditorVisible_, false);
}

void DesignAid::showPropertyEditor()
{
    DesignSession* session = getLiveSession();
    if (!session || !session->isLive() || !installedTools().makePropertyEditor)
        return;
    if (!propertyEditorHost_) {
        propertyEditorHost_ = makeToolHost(String("Property Editor Host Window"));
        if (!propertyEditorHost_ || !propertyEditorHost_->getFrame())
            return;
        if (auto* base = dynamic_cast<Native::HostWindowBase*>(propertyEditorHost_.get()))
            base->closeRequested.connect(this, [this, base] {
                base->refuseClose = true;
                onPropertyEditorClosed();
            });
        propertyEditor_ = installedTools().makePropertyEditor(*propertyEditorHost_->getFrame(), *this);
        // propertyEditor_ owns the editor. Without this the host's frame would delete it as well.
        if (propertyEditor_)
            propertyEditor_->setDeleteWithParent(false);
        // An editor that has just been made missed the earlier signals; this one lets it take up
        // the override folder now in force.
        overrideFolderChanged.emit();
    }
    if (auto* base = dynamic_cast<Native::HostWindowBase*>(propertyEditorHost_.get()))
        base->bringToFront(true, true);
    propertyEditorHost_->show(true);
    // Set last, once the editor really is on screen, so the early returns above leave the flag as
    // it was.
    Controller::SetWithGesture<bool>(*propertyEditorVisible_, true);
}

void DesignAid::showWindowMaker()
{
    // Unlike the property editor, this tool needs no live session and has no stored visibility, so
    // closing it simply hides its host.
    if (!installedTools().makeWindowMaker)
        return;
    if (!windowMakerHost_) {
        windowMakerHost_ = makeToolHost(String("Window Maker Host Window"));
        if (!windowMakerHost_ || !windowMakerHost_->getFrame())
            return;
        // The handler holds a plain pointer to the host. That is sound because the signal belongs
        // to the same host and cannot fire after it is gone.
        if (auto* base = dynamic_cast<Native::HostWindowBase*>(windowMakerHost_.get()))
            base->closeRequested.connect(this, [base] {
                base->refuseClose = true;
                base->hide();
            });
        windowMaker_ = installedTools().makeWindowMaker(*windowMakerHost_->getFrame(), *this);
        if (windowMaker_)
            windowMaker_->setDeleteWithParent(false);
    }
    if (auto* base = dynamic_cast<Native::HostWindowBase*>(windowMakerHost_.get()))
        base->bringToFront(true, true);
    windowMakerHost_->show(true);
}

void DesignAid::showWindowTree()
{
    if (!installedTools().makeWindowTree)
        return;
    // Made on the first request and then kept, so closing and reopening shows the same tree until
    // the aid is destroyed.
    if (!windowTreeHost_) {
        windowTreeHost_ = makeToolHost(String("Window Tree Host Window"));
        if (!windowTreeHost_ || !windowTreeHost_->getFrame())
            return;
        if (auto* base = dynamic_cast<Native::HostWindowBase*>(windowTreeHost_.get()))
            base->closeRequested.connect(this, [base] {
                base->refuseClose = true;
                base->hide();
            });
        windowTree_ = installedTools().makeWindowTree(*windowTreeHost_->getFrame(), *this);
        if (windowTree_)
            windowTree_->setDeleteWithParent(false);
    }
    if (auto* base = dynamic_cast<Native::HostWindowBase*>(windowTreeHost_.get()))
        base->bringToFront(true, true);
    windowTreeHost_->show(true);
}

// Alt+F freezes or releases the magnifier. True tells the caller that the key was used up. A key
// release, a hidden aid or a missing magnifier gives false, and the key is left to the frame.
bool DesignAid::handleFreezeKey(int kind, std::uint32_t key)
{
    if (!isShown() || kind != kKeyDown || key != kKeyF || !Keyboard::isAltDown() || !pixelZoom_)
        return false;
    pixelZoom_->toggleFreeze();
    return true;
}

void DesignAid::notifyLayoutLoaded() { layoutLoaded.emit(); }

// ---- layout ---------------------------------------------------------------------------------------

int DesignAid::neededWidth()
{
    // The magnifier spreads over whatever width it gets; everything else stands where resized puts it.
    resized();
    // The magnifier is the child to leave out: it is always as wide as the window, so counting it
    // would keep the result from ever falling below the present width.
    return widthForChildren(*this, pixelZoom_, kRightMargin);
}

void DesignAid::resized()
{
    Window::resized();
    // A size can arrive while the constructor is still making the children, and there is nothing
    // to place until they exist.
    if (!statusText_ || !opacitySlider_)
        return;
    const int width = getWidth();
    // Stands for the bottom edge of an empty area above pixel 0, so without a magnifier the name
    // starts at 3. With one 286 high, the bottom is 285 and the name starts at 289.
    int zoomBottom = -1;
    if (pixelZoom_) {
        // The magnifier gets what the rows leave over. In a window 550 high with eight rows and
        // four buttons of 18 each, that is 550 - 48 - 144 - 72 = 286. A short window can make this
        // negative, so it is raised to 1 below.
        const int zoomHeight = getHeight() - kFixedRowsHeight - heightOf(nameText_) - heightOf(geometryFields_[0])
            - heightOf(snapBox_) - heightOf(forceBox_) - heightOf(resourceField_) - heightOf(guideField_)
            - heightOf(opacitySlider_) - heightOf(statusText_) - 4 * heightOf(buttons_[0]);
        pixelZoom_->setRect(0, 0, width, std::max(1, zoomHeight));
        zoomBottom = pixelZoom_->getRect().bottom;
    }
    nameText_->setRect(5, zoomBottom + 4, nameText_->getWidth(), nameText_->getHeight());
    placePointerRow();

    geometryFields_[0]->setRect(nameText_->getRect().left, nameText_->getRect().bottom + kRowGap,
        geometryFields_[0]->getWidth(), geometryFields_[0]->getHeight());
    // Each field takes its size from the one before, so all four end up like the first. A first
    // field covering 5 to 54 puts the second at 59.
    for (int i = 1; i < 4; ++i) {
        const Rect& previous = geometryFields_[i - 1]->getRect();
        geometryFields_[i]->setRect(previous.right + kRowGap, previous.top, previous.width(), previous.height());
    }
    const Rect& lastField = geometryFields_[3]->getRect();
    hideBox_->setRect(lastField.right + kRowGap, lastField.top, lastField.width(), lastField.height());

    // Each row is placed from the edge of the one above, so this has to run from top to bottom;
    // out of order, a row would hang on an old position.
    placeBelow(snapBox_, geometryFields_[0], kRowGap);
    placeBelow(forceBox_, snapBox_, kRowGap);
    placeBelow(resourceLabel_, forceBox_, kRowGap);
    placeBelow(guideLabel_, resourceLabel_, kRowGap);
    placeBelow(opacitySlider_, guideLabel_, kRowGap);
    placeBelow(buttons_[0], opacitySlider_, kRowGap);
    for (int i = 1; i < 4; ++i)
        placeBelow(buttons_[i], buttons_[i - 1], kButtonGap);
    placeBelow(statusText_, buttons_[3], kRowGap);

    auto placeRow = [](Window* label, Window* field, int fieldLeft, Window* browse, Window* clear) {
        const Rect& l = label->getRect();
        // The field is centred on its label: with a label 18 high at 100 and a field 14 high, it
        // starts at 100 + 4 / 2 = 102. The buttons are then centred on the field in the same way.
        field->setRect(fieldLeft, l.top + (l.height() - field->getHeight()) / 2, kPathFieldWidth, field->getHeight());
        const Rect& f = field->getRect();
        browse->setRect(f.right + kFieldGap, f.top + (f.height() - browse->getHeight()) / 2, browse->getWidth(),
            browse->getHeight());
        clear->setRect(browse->getRect().right + kFieldGap, f.top + (f.height() - clear->getHeight()) / 2,
            clear->getWidth(), clear->getHeight());
    };
    placeRow(
        resourceLabel_, resourceField_, resourceLabel_->getRect().right + kFieldGap, resourceBrowse_, resourceClear_);
    // The guide field takes its left edge from the resource field, which lines the two up whatever
    // their labels' widths; the resource row therefore has to be placed first. The slider below
    // joins the same column.
    placeRow(guideLabel_, guideField_, resourceField_->getRect().left, guideBrowse_, guideClear_);
    const Rect& slider = opacitySlider_->getRect();
    opacitySlider_->setRect(guideField_->getRect().left, slider.top, slider.width(), slider.height());
}

// ---- installation ---------------------------------------------------------------------------------

void installLayoutDesigner()
{
    // Only makers are handed over here; sessions and aids are made later, when the canvas asks for
    // them. The tools must be installed before that, because an aid looks for the magnifier's
    // maker just once.
    Design::setFactory([](Frame& frame) { return std::make_unique<DesignSession>(frame); });
    Canvas::setDesignAidMaker([](Frame& frame) { return std::shared_ptr<DesignAid>(new DesignAid(&frame)); });
    installPropertyEditor();
    installPixelZoom();
    installWindowTree();
    installWindowMaker();
    Canvas::setPaletteEditorOpener(&openPaletteEditor);
    DesignAidLink link;
    link.pointerEntered = [](Frame& frame) {
        Canvas* canvas = frame.getCanvas();
        // Frames closed to design, such as the aid's own and those of its tools, do not become the
        // magnifier's source.
        if (!canvas || !canvas->getDesignAid() || frame.isRuntimeDesignDisabled())
            return;
        if (DesignMagnifier* zoom = canvas->getDesignAid()->getPixelZoom())
            zoom->setSourceFrame(&frame);
    };
    link.freezeKey = [](Frame& frame, int type, std::uint32_t key, char, std::uint32_t, bool) {
        Canvas* canvas = frame.getCanvas();
        return canvas && canvas->getDesignAid() && canvas->getDesignAid()->handleFreezeKey(type, key);
    };
    link.frameGoingAway = [](Frame& frame) {
        Canvas* canvas = frame.getCanvas();
        if (!canvas || !canvas->getDesignAid())
            return;
        // The aid and its magnifier hold plain pointers to frames, and both must let go before
        // this one is destroyed. They can point at different frames, so each is tested on its own.
        // Clearing the live frame also empties the selection and tells the listeners.
        DesignAid& aid = *canvas->getDesignAid();
        if (aid.getLiveFrame() == &frame)
            aid.setLiveFrame(nullptr);
        if (DesignMagnifier* zoom = aid.getPixelZoom(); zoom && zoom->getSourceFrame() == &frame)
            zoom->setSourceFrame(nullptr);
    };
    DesignAidLink::install(std::move(link));
}

} // namespace UI
