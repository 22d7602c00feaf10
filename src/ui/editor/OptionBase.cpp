/*
 * Builds a tabbed settings dialog and keeps the state of an editing session around pages whose
 * parameters change as soon as they are edited. init makes the buttons and the page stack, then
 * has the derived class add pages through addTab, which gives a tab button, its page and its stack
 * ID one shared index. A change to a listed parameter sets modified_; accept turns that into
 * settingsChanged_, while cancel puts back the snapshots didShow took. Reset, help, paging keys,
 * tab order and content animation work from currentTab_.
 */
#include "ui/editor/OptionBase.h"

#include "base/ConfigFile.h"
#include "controller/Param.h"
#include "ui/core/Frame.h"
#include "ui/core/PropertyTypes.h"
#include "ui/editor/OptionTabBase.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/display/Tab.h"
#include "ui/widgets/display/Text.h"
#include "ui/widgets/display/WindowStack.h"

#include <cmath>

namespace UI::Dialog {

OptionBase::OptionBase(Frame* frame, Window* parent, Util::ConfigFile* configFile, int dialogMode)
    : PanelDialog(frame, parent, String("Option"), String(), dialogMode, false, false)
    , configFile_(configFile)
{
}

OptionBase::~OptionBase() = default;

// A window that is null, or neither a Button nor a Tab, is left unconnected. The call through the
// member pointer is still virtual, so a derived dialog's override of accept or cancel is the one
// that runs.
void OptionBase::connectClick(Window* button, OptionBase* dialog, void (OptionBase::*handler)())
{
    if (auto* plain = dynamic_cast<Button*>(button))
        plain->clickedSignal().connect(dialog, [dialog, handler] { (dialog->*handler)(); });
    else if (auto* tab = dynamic_cast<Tab*>(button))
        tab->clickedSignal().connect(dialog, [dialog, handler] { (dialog->*handler)(); });
}

// Must be called after construction: createTabs, createButton and getVersionText are supplied by
// the derived class, whose overrides a base constructor cannot reach.
void OptionBase::init()
{
    Frame* frame = getFrame();
    // The property starts from the member's value and is then read back, so a valid property value
    // wins. This precedes createTabs because addTab sizes its buttons with tabBorderWidth_.
    AddStyledProperty<float>(kTabBorderWidthProperty, PropertyType::kFloat, tabBorderWidth_);
    if (const checked_value<float> width = GetValue<float>(kTabBorderWidthProperty); width.m_bValid)
        tabBorderWidth_ = width.m_val;
    ObtainSignal(GetPropertySignal(kTabBorderWidthProperty)).connect(this, [this] { onTabBorderWidthChanged(); });

    // Both windows must exist before createTabs, since addTab parents its buttons to tabParent_
    // and puts its pages in tabStack_.
    tabParent_ = new Window(frame, this, String("Tab Parent"));
    tabParent_->setDynamicLayout(DynamicLayout::Full);
    addControl(tabParent_);
    tabStack_ = new WindowStack(frame, this, String("Option Tab Stack"));

    okButton_ = createButton(frame, this, String("OK Button"), String("OK"));
    cancelButton_ = createButton(frame, this, String("Cancel Button"), String("Cancel"));
    resetButton_ = createButton(frame, this, String("Reset Button"), String("Reset"));
    helpButton_ = createButton(frame, this, String("Help Button"), String("?"));
    connectClick(okButton_, this, &OptionBase::accept);
    connectClick(cancelButton_, this, &OptionBase::cancel);
    connectClick(resetButton_, this, &OptionBase::resetCurrentTab);
    connectClick(helpButton_, this, &OptionBase::requestHelp);

    versionText_ = new Text(
        frame, this, String("Version Text"), getVersionText(false), {}, DynamicLayout::Internal, {}, {}, {}, true);
    versionText_->setDynamicLayout(DynamicLayout::Full);
    versionText_->setEnabled(true);

    createTabs();
    onTabsCreated();
    for (OptionTab::Base* page : tabs_)
        page->addTransitionWindows(fadedWindows);
    // The lists are read here once, so a page must already name its parameters for their changes
    // to count as modifications. Null entries are allowed and skipped.
    for (OptionTab::Base* page : tabs_)
        for (const OptionTab::ManagedParam& managed : page->getManagedParams())
            std::visit(
                [this](auto* param) {
                    if (param)
                        param->ValueChangedSignal().connect(this, [this](auto) { markModified(); });
                },
                managed);

    setLayoutKey(kLayoutKey);
    loadLayout();
    for (Window* button : {cancelButton_, resetButton_, helpButton_})
        if (button)
            button->moveAbove(nullptr);

    const std::int32_t stored = configFile_ ? configFile_->GetInt(kLastTabKey, 0) : 0;
    // With four pages a stored 3 is kept, while 4 or -1 falls back to page 0.
    currentTab_ = (stored < 0 || static_cast<std::size_t>(stored) >= tabs_.size()) ? 0u : static_cast<unsigned>(stored);
    // selectTab would return early, as currentTab_ already holds this index, so the stack and the
    // tab highlights are set directly.
    tabStack_->selectID(currentTab_);
    updateTabSelection();
    initComplete();
}

void OptionBase::layoutTabButton(Window* button, const String& label)
{
    const Size text = Text::measureString(getFrame(), label, {});
    // The border width is the total added to the label, not a margin per side: a label 40 wide
    // with the default 30 gives a button 70 wide.
    button->setWidth(roundHalfAway(static_cast<float>(text.width) + tabBorderWidth_));
}

void OptionBase::onTabBorderWidthChanged()
{
    if (const checked_value<float> width = GetValue<float>(kTabBorderWidthProperty); width.m_bValid)
        tabBorderWidth_ = width.m_val;
    for (std::size_t i = 0; i < tabButtons_.size() && i < tabs_.size(); ++i)
        layoutTabButton(tabButtons_[i], tabs_[i]->getTabName());
}

// The page must not be null, and createTabButton must return a window, because the layout code
// uses both unchecked.
void OptionBase::addTab(OptionTab::Base* page, checked_value<Size> size, bool skipButtonLayout)
{
    const Size pageSize = size.m_bValid ? size.m_val : Size(kDefaultPageWidth, kDefaultPageHeight);
    page->setSize(pageSize.width, pageSize.height);

    Window* button
        = createTabButton(getFrame(), tabParent_, String("%1 Tab").Arg(page->getTabName()), page->getTabName());
    if (!skipButtonLayout) {
        layoutTabButton(button, page->getTabName());
        // A rect's right edge is its last column, hence the minus one: after a button covering 0
        // to 69 the next starts at 62, and the two share columns 62 to 69, which is kTabOverlap.
        const int x = tabButtons_.empty() ? 0 : tabButtons_.back()->getRect().right - (kTabOverlap - 1);
        button->setRect(x, 0, button->getWidth(), button->getHeight());
        const Rect parent = tabParent_->getRect();
        tabParent_->setRect(parent.left, parent.top, button->getRect().right + kTabParentSlack, button->getHeight());
    }
    // Taken before either list grows, so it equals the page's place in tabs_ and its stack ID
    // below. Pushing to one list without the other would make later buttons open the wrong page.
    const unsigned index = static_cast<unsigned>(tabButtons_.size());
    if (auto* tab = dynamic_cast<Tab*>(button))
        tab->clickedSignal().connect(this, [this, index] { selectTab(index); });
    else if (auto* plain = dynamic_cast<Button*>(button))
        plain->clickedSignal().connect(this, [this, index] { selectTab(index); });
    tabButtons_.push_back(button);
    tabStack_->addWindow(page, checked_value<unsigned>(static_cast<unsigned>(tabs_.size())));
    tabs_.push_back(page);
    page->helpRequested().connect(this, [this](unsigned topic) { helpRequested_.emit(topic); });
    addControl(page);
    updateTabSelection();
}

void OptionBase::updateTabSelection()
{
    for (std::size_t i = 0; i < tabButtons_.size(); ++i)
        if (auto* tab = dynamic_cast<Tab*>(tabButtons_[i]))
            tab->setSelected(i == currentTab_);
}

// Together with the range check in init, the bound here keeps currentTab_ a valid index whenever
// there are pages. Without pages it stays 0, which is why its users test tabs_ for empty first.
void OptionBase::selectTab(unsigned index)
{
    if (index >= tabs_.size() || index == currentTab_)
        return;
    currentTab_ = index;
    tabStack_->selectID(index);
    updateTabSelection();
    // The order contains the current page's own controls, so it has to be rebuilt after
    // currentTab_ changes.
    std::vector<Window*> order;
    getTabOrder(order);
    if (Frame* frame = getFrame())
        frame->setTabOrder(order);
    if (configFile_)
        configFile_->SetInt(kLastTabKey, static_cast<std::int32_t>(index));
}

// Selecting first lets the dialog open already on the requested page; an unset index keeps the
// current one.
void OptionBase::showTab(checked_value<unsigned> index)
{
    if (index.m_bValid)
        selectTab(index.m_val);
    show();
}

void OptionBase::getTabOrder(std::vector<Window*>& order)
{
    if (tabs_.empty())
        return;
    order.push_back(okButton_);
    order.push_back(cancelButton_);
    for (Window* button : tabButtons_)
        order.push_back(button);
    tabs_[currentTab_]->appendTabOrder(order);
    order.push_back(helpButton_);
    order.push_back(resetButton_);
}

bool OptionBase::handleKey(std::uint32_t key, std::uint32_t flags, bool repeat)
{
    if ((key == kPageUpKey || key == kPageDownKey) && (flags & Frame::CommandFlag) != 0) {
        const auto n = static_cast<unsigned>(tabs_.size());
        // Wraps at both ends: with four pages, Page Down on 3 gives 0, and Page Up on 0 gives (0 +
        // 4 - 1) % 4 = 3. Adding n first keeps the unsigned subtraction from going below zero.
        if (n > 0)
            selectTab(key == kPageDownKey ? (currentTab_ + 1) % n : (currentTab_ + n - 1) % n);
        return true;
    }
    return PanelDialog::handleKey(key, flags, repeat);
}

void OptionBase::accept()
{
    hide(true);
    // The flag is cleared only after the signal, so listeners still see isModified() as true.
    if (modified_)
        settingsChanged_.emit();
    modified_ = false;
}

void OptionBase::cancel()
{
    // Every page is restored, not just the visible one, since edits may have been made on several
    // before Cancel.
    for (OptionTab::Base* page : tabs_)
        page->restoreSnapshot();
    hide(true);
    // The restore wrote the settings back and so marked them changed.
    modified_ = false;
}

// Leaves the snapshots alone, so Cancel can still undo a reset.
void OptionBase::resetCurrentTab()
{
    if (!tabs_.empty())
        tabs_[currentTab_]->resetToDefaults();
}

void OptionBase::requestHelp()
{
    if (!tabs_.empty())
        helpRequested_.emit(tabs_[currentTab_]->getHelpId());
}

// Snapshots are replaced at each showing, so Cancel returns to the values of the latest one.
void OptionBase::didShow()
{
    for (OptionTab::Base* page : tabs_)
        page->takeSnapshot();
}

void OptionBase::animateContentIn(checked_value<unsigned> tag, unsigned durationMs, checked_value<unsigned> after)
{
    if (!tabs_.empty())
        tabs_[currentTab_]->onDialogShowing(tag, durationMs, after);
}

void OptionBase::animateContentOut(checked_value<unsigned> tag, unsigned durationMs, checked_value<unsigned> after)
{
    if (!tabs_.empty())
        tabs_[currentTab_]->onDialogHiding(tag, durationMs, after);
}

// Unlike the two animations above, this reaches all pages, including those not current.
void OptionBase::resetContent(checked_value<unsigned> tag, unsigned durationMs, checked_value<unsigned> after)
{
    for (OptionTab::Base* page : tabs_)
        page->onDialogHidden(tag, durationMs, after);
}

void OptionBase::resized()
{
    // The stack is null until init has made it.
    if (tabStack_)
        tabStack_->setRect(0, 0, getWidth(), getHeight());
    layout();
}

} // namespace UI::Dialog
