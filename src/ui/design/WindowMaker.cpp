/*
 * Builds the tool with which a developer picks a window type, names it and asks for it to be
 * placed in the layout under design. The type box and the example rows both write selectedType_
 * and then call showSelectedType(), which brings the two views back into step. The design aid's
 * selection decides parentWindow_, and the name field decides whether the create button works. A
 * click on that button hands type, parent and name to the design session and locks the inputs
 * until the aid reports that placement has ended.
 */
#include "ui/design/WindowMaker.h"

#include "ui/core/Canvas.h"
#include "ui/core/Frame.h"
#include "ui/core/WindowFactory.h"
#include "ui/design/DesignAid.h"
#include "ui/design/DesignSession.h"
#include "ui/design/ToolWindow.h"
#include "ui/draw/DrawContext.h"
#include "ui/native/HostWindowBase.h"
#include "ui/native/HostWindowStyle.h"
#include "ui/native/PlatformSupport.h"
#include "ui/widgets/ComboBox.h"
#include "ui/widgets/ComboBoxPopup.h"
#include "ui/widgets/ScrollView.h"
#include "ui/widgets/SimpleEdit.h"
#include "ui/widgets/SimplePushButton.h"
#include "ui/widgets/display/Text.h"

#include <algorithm>

namespace UI {

namespace {

constexpr std::uint32_t kBlack = 0xFF000000u;
constexpr std::uint32_t kHighlight = 0xFFBBBBBBu;
constexpr std::uint32_t kPlain = 0xFFFFFFFFu;
constexpr std::uint32_t kBackground = 0xFFCCCCCDu;
const String kColorProperty{"Color"};
const String kTitle{"Window Maker"};
// The order is left, right, top, bottom with inclusive edges: 250 to 549 is 300 columns and 325 to
// 474 is 150 rows. That equals the minimum size below, so the two should be changed together.
const Rect kInitialContent(250, 549, 325, 474);
constexpr int kMinimumWidth = 300;
constexpr int kMinimumHeight = 150;
constexpr int kItemMargin = 5;
constexpr int kMinimumItemHeight = 20;

Text* makeText(Frame* frame, Window* parent, const String& name, const String& text, Point at)
{
    auto* made = new Text(
        frame, parent, name, text, {}, Window::DynamicLayout::Internal, {}, checked_value<unsigned>(kBlack), {}, true);
    made->SetValue<unsigned>(kColorProperty, kBlack);
    // Only the position is replaced; the width and height stay those the text already has.
    made->setRect(at.x, at.y, made->getWidth(), made->getHeight());
    return made;
}

} // namespace

// ---- example items --------------------------------------------------------------------------------

ExampleWindowItem::ExampleWindowItem(Frame* frame, Window* parent, const String& name, const String& typeName)
    : Window(frame, parent, name)
    , typeName_(typeName)
{
    // The example stays null when there is no frame, canvas or factory, or when the factory
    // creates nothing. The row then shows its type name alone, and the other methods test for null
    // before they touch the example.
    Canvas* canvas = frame ? frame->getCanvas() : nullptr;
    if (canvas && canvas->windowFactory)
        example_ = canvas->windowFactory->create(typeName, frame, this, String("Example Window"));
    int exampleHeight = 0;
    if (example_) {
        const Rect& r = example_->getRect();
        // The example may shrink to the limits but is never enlarged: one of 140 by 18 becomes 100
        // by 18.
        example_->setRect(
            r.left, r.top, std::min(r.width(), kMaxExampleWidth), std::min(r.height(), kMaxExampleHeight));
        exampleHeight = example_->getHeight();
    }
    // The example's height must be settled by now. An example 25 high gives 25 + 2 * 5 = 35, while
    // a row without one would get 10 and is raised to the minimum of 20. The label below is
    // centred in this final height.
    setHeight(std::max(exampleHeight + 2 * kItemMargin, kMinimumItemHeight));
    Text* label = makeText(frame, this, String("Window Type Text"), typeName, Point());
    label->setRect(kItemMargin, (getHeight() - label->getHeight()) / 2, label->getWidth(), label->getHeight());
}

ExampleWindowItem::~ExampleWindowItem() = default;

// Keeps the example against the right edge at the size the constructor gave it. In a row 280 wide,
// an example 100 wide starts at 280 - 100 - 5 = 175 and ends at 274, with 5 columns left over.
void ExampleWindowItem::resized()
{
    if (example_)
        example_->setRect(
            getWidth() - example_->getWidth() - kItemMargin, kItemMargin, example_->getWidth(), example_->getHeight());
}

void ExampleWindowItem::draw(DrawContext& context)
{
    // The outline is inset by 1 because rectangle edges are inclusive. It is drawn on each call,
    // so a row that is not chosen gets the plain colour in place of the highlight.
    context.drawRect(Rect(0, getWidth() - 1, 0, getHeight() - 1), 1, highlighted_ ? kHighlight : kPlain, 255);
    Window::draw(context);
}

bool ExampleWindowItem::mouseDown(Point position, std::uint32_t flags)
{
    // The row does not highlight itself. It reports the press, and the maker then updates all rows
    // together, so the previous choice loses its highlight at the same time.
    clicked_.emit(this);
    return true;
}

void ExampleWindowItem::setHighlighted(bool highlighted)
{
    highlighted_ = highlighted;
    invalidate();
}

// ---- the maker ------------------------------------------------------------------------------------

WindowMaker::WindowMaker(Frame* frame, DesignAid* aid)
    : Window(frame, nullptr, String("WindowMaker"))
    , aid_(aid)
{
    parentText_ = makeText(frame, this, String("Parent Text"), String(), Point(5, 12));

    // Popup creation is left to the caller, so the popup is made below, once the box has a host
    // window to put it in.
    typeBox_ = new ComboBox(frame, this, String("Windows ComboBox"), String("Type: "), nullptr,
        checked_value<unsigned>(kBlack), ComboBox::PopupCreation::Caller);
    typeBox_->SetValue<unsigned>(kColorProperty, kBlack);
    if (typeBox_->getLabel())
        typeBox_->getLabel()->SetValue<unsigned>(kColorProperty, kBlack);
    typeBox_->setRect(49, 30, 180, 18);
    if (typeBox_->getPopupHostWindow())
        typeBox_->setPopup(new ComboBoxPopup(typeBox_->getPopupHostWindow(), typeBox_));

    Canvas* canvas = frame->getCanvas();
    std::vector<String> types;
    if (canvas && canvas->windowFactory) {
        const auto [first, last] = canvas->windowFactory->entries();
        for (auto entry = first; entry != last; ++entry)
            types.push_back(entry->first);
    }
    typeBox_->setItems(types);
    if (!types.empty()) {
        // The box index and selectedType_ are set together so that they agree from the start. With
        // no registered types selectedType_ stays empty and no row matches it.
        typeBox_->setSelectedIndex(checked_value<unsigned>(0u));
        selectedType_ = types.front();
    }
    // The index carried by the signal is ignored because onTypeChosen() reads it from the box
    // again and checks its range there.
    typeBox_->userSelectedIndexSignal().connect(this, [this](unsigned) { onTypeChosen(); });

    scrollView_ = new ScrollView(frame, this, String("Window Scroll View"), ScrollView::VerticalStack,
        ScrollView::WhenNeeded, ScrollView::WhenNeeded, nullptr, nullptr, {});
    scrollView_->setBorder(checked_value<unsigned>(kBlack));
    for (const String& type : types) {
        auto* item = new ExampleWindowItem(frame, scrollView_, String("Example Item ") + type, type);
        item->clicked().connect(this, [this](ExampleWindowItem* clicked) { onExampleClicked(clicked); });
        // Inserting at the current entry count appends, so the rows stand in the same order as the
        // entries of the type box.
        scrollView_->insertSizedChild(static_cast<int>(scrollView_->getEntryCount()), item, {}, {});
        examples_.push_back(item);
    }
    showSelectedType();

    nameEdit_ = new SimpleEdit(frame, this, String("Window Name Edit"), String());
    nameEdit_->setRect(49, 50, 180, 18);
    nameEdit_->textEnteredSignal().connect(this, [this] { onNameEdited(); });
    makeText(frame, this, String("Name Text"), String("Name:"), Point(9, 52));

    createButton_ = new SimplePushButton(frame, this, String("Create Button"), String("Create"));
    createButton_->setRect(90, 80, 100, 20);
    createButton_->clickedSignal().connect(this, [this] { onCreateClicked(); });
    // The name starts empty, and onNameEdited() enables the button only for a name that is not.
    createButton_->setEnabled(false);

    // resized() uses scrollView_ without a null test, so the scroll view has to exist before
    // anything here can resize the maker.
    openToolWindow(
        *frame, *this, ToolWindowSpec{kTitle, kInitialContent, Size(kMinimumWidth, kMinimumHeight), kBackground});

    // Without an aid the window still opens, but it never gets a parent or a live frame, so
    // onCreateClicked() returns without doing anything.
    if (aid_) {
        aid_->selectionChanged.connect(this, [this] { updateParent(); });
        aid_->placementEnded.connect(this, [this] { onPlacementEnded(); });
        aid_->windowRemoved.connect(this, [this](Window* window) { onWindowRemoved(window); });
    }
    updateParent();

    // This has to follow updateParent(), which writes to the same text and would replace the
    // message.
    if (types.empty()) {
        parentText_->setText(String("No window factory classes have been registered."));
        parentText_->setToolTip(String("To create windows dynamically, you must register their classes with the "
                                       "window factory.\nSee Canvas/UI/WindowFactoryRegistration for an example of "
                                       "how to do this."));
        nameEdit_->setEnabled(false);
    }
    updateTabOrder();
}

WindowMaker::~WindowMaker()
{
    // These are plain pointers, so clearing them deletes no window.
    examples_.clear();
    parentWindow_ = nullptr;
}

// The list takes what is left below the create button, with a margin of 10 on the other sides. At
// 300 by 150 it is 280 by 35 and ends 10 rows above the bottom.
void WindowMaker::resized() { scrollView_->setRect(10, 105, getWidth() - 20, getHeight() - 115); }

void WindowMaker::updateTabOrder()
{
    if (Frame* frame = getFrame())
        frame->setTabOrder({typeBox_, nameEdit_, createButton_});
}

void WindowMaker::updateParent()
{
    const std::vector<Window*> selected = aid_ ? aid_->getSelectedWindows() : std::vector<Window*>{};
    // The parent is dropped first, so that selecting none or several windows cannot leave an
    // earlier one behind as parent.
    parentWindow_ = nullptr;
    if (selected.size() == 1) {
        parentWindow_ = selected.front();
        parentText_->setText(String("Parent: %1").Arg(parentWindow_->getName()));
    } else if (selected.size() > 1) {
        parentText_->setText(String("No parent (select one window to use it as a parent)"));
    } else {
        parentText_->setText(String("No parent (select a window to use it as a parent)"));
    }
}

void WindowMaker::onWindowRemoved(Window* window)
{
    // A parent that goes away, itself or with an ancestor, must not receive the next window.
    for (const Window* up = parentWindow_; up && window; up = up->getParent())
        if (up == window) {
            parentWindow_ = nullptr;
            parentText_->setText(String("No parent (select a window to use it as a parent)"));
            return;
        }
}

void WindowMaker::showSelectedType()
{
    int matches = 0;
    for (ExampleWindowItem* item : examples_) {
        const bool match = item->getTypeName() == selectedType_;
        item->setHighlighted(match);
        if (match) {
            scrollView_->scrollToChild(item);
            ++matches;
        }
    }
    // The type box follows only when exactly one row carries the type. With no match, as when no
    // types are registered, it keeps its index.
    if (matches != 1)
        return;
    const std::vector<String>& items = typeBox_->getItems();
    const auto found = std::find(items.begin(), items.end(), selectedType_);
    if (found != items.end())
        typeBox_->setSelectedIndex(checked_value<unsigned>(static_cast<unsigned>(found - items.begin())));
}

void WindowMaker::onTypeChosen()
{
    const checked_value<unsigned> index = typeBox_->getSelectedIndex();
    // An index that is invalid or past the end leaves the former choice in place, and the call
    // below shows that choice again.
    if (index.m_bValid && index.m_val < typeBox_->getItems().size())
        selectedType_ = typeBox_->getItems()[index.m_val];
    showSelectedType();
}

void WindowMaker::onExampleClicked(ExampleWindowItem* item)
{
    if (!item)
        return;
    selectedType_ = item->getTypeName();
    showSelectedType();
}

void WindowMaker::onNameEdited() { createButton_->setEnabled(!nameEdit_->getText().IsEmpty()); }

void WindowMaker::onCreateClicked()
{
    const String type = selectedType_;
    const String name = nameEdit_->getText();
    Window* parent = parentWindow_;
    // A chosen parent decides the frame, so the new window lands where its parent lives. The aid's
    // live frame serves only for a window without a parent.
    Frame* target = parent ? parent->getFrame() : (aid_ ? aid_->getLiveFrame() : nullptr);
    DesignSession* session = target ? DesignSession::of(target) : nullptr;
    // Leaving here, before any control is disabled, matters: the controls are enabled again when a
    // placement ends, and none has begun.
    if (!session)
        return;
    session->beginWindowPlacement(type, parent, name);
    parentText_->setText(String("Click to place the new %1 '%2'").Arg(type).Arg(name));
    typeBox_->setEnabled(false);
    nameEdit_->setEnabled(false);
    createButton_->setEnabled(false);
}

void WindowMaker::onPlacementEnded()
{
    // The create button is not enabled here because the name is cleared; it comes back through
    // onNameEdited() once a new name is entered.
    typeBox_->setEnabled(true);
    nameEdit_->setEnabled(true);
    nameEdit_->setText(String(""));
}

void installWindowMaker()
{
    // The current set of tools is fetched, one maker is replaced and the whole set is stored
    // again, so the makers of other tools survive.
    DesignAid::Tools tools = DesignAid::getTools();
    tools.makeWindowMaker = [](Frame& frame, DesignAid& aid) -> std::unique_ptr<Window> {
        return std::make_unique<WindowMaker>(&frame, &aid);
    };
    DesignAid::setTools(std::move(tools));
}

} // namespace UI
