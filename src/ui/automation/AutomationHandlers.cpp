/*
 * Answers the requests of a UI test client by finding widgets under the registered canvas and
 * writing their state, or an error, to the response. A table pairs request names with handlers,
 * and the bridge registers them with the server. Handlers first check that the canvas and main
 * window are registered, and those that concern a widget then resolve its path. Questions that
 * need more than the widget itself are passed to the main window target, which adds to the same
 * response. Positions are reported in screen coordinates.
 */
#include "ui/automation/AutomationHandlers.h"

#include "base/TestAutomationTargets.h"
#include "ui/automation/AutomationBridge.h"
#include "ui/browser/FileExplorer.h"
#include "ui/browser/FileExplorerView.h"
#include "ui/core/Canvas.h"
#include "ui/core/Frame.h"
#include "ui/core/Window.h"
#include "ui/widgets/ComboBox.h"
#include "ui/widgets/Edit.h"
#include "ui/widgets/ScrollView.h"
#include "ui/widgets/buttons/OnOffButton.h"
#include "ui/widgets/buttons/PushButton.h"
#include "ui/widgets/controls/Knob.h"
#include "ui/widgets/controls/ScrollBar.h"
#include "ui/widgets/display/ListBox.h"
#include "ui/widgets/display/ListBoxItem.h"
#include "ui/widgets/display/Text.h"

#include <deque>

namespace TestAutomation {

namespace {

// The build stamp and branch the client reads to tell which editor it talks to.
constexpr int kCodeModDate = 20130823;
const char* const kCodeBranch = "main";
const char* const kMetaDataTags = "none";
const char* const kNoSelection = "<no item selected>";

using Names = std::deque<String>;

/// Searches W and below for the remaining names. The list is shared by the whole search, so a name used up
/// in one branch stays used up; a name that does not match is looked for further down.
UI::Window* matchWidgetPath(UI::Window* window, Names& names)
{
    if (names.empty())
        return nullptr;
    // For the path "Main|Gain" over Main, Panel and Gain nested in that order, Main uses up the
    // first name here. Panel does not match and is simply descended into, and Gain then completes
    // the path.
    if (window->getName() == names.front()) {
        names.pop_front();
        if (names.empty())
            return window;
    }
    // Walking a copy keeps the iteration valid even if the window's own child list changes
    // meanwhile.
    for (UI::Window* child : std::vector<UI::Window*>(window->getChildren())) {
        if (!child)
            continue;
        // The list cannot be empty at this point: an empty one returned at the top, and a deeper
        // call that uses up the last name returns a window, which ends the search.
        if (child->getName() == names.front()) {
            names.pop_front();
            if (names.empty())
                return child;
        }
        if (UI::Window* found = matchWidgetPath(child, names))
            return found;
    }
    return nullptr;
}

/// The common test of every handler; true when the handler may go on.
bool editorRegistered(AutomationResponse* response)
{
    // Once this test has passed, the main window pointer is known to be set, which is why handlers
    // use it without testing it again.
    if (!getCanvas())
        response->setError("m_pCanvas is NULL");
    else if (!getMainPluginWindow())
        response->setError("m_pAppMainWin is NULL");
    // An error already present in the response also gives false, not just the two tests above.
    return !response->hasError();
}

// A missing argument becomes an empty string. For a widget path this ends as "Widget not found",
// because an empty path is refused.
String requestString(AutomationRequest* request, const char* name)
{
    const char* text = request->getString(name);
    return String(text ? text : "");
}

// False when no main window is registered; otherwise the result is whatever the target returned.
bool sendWindowRequest(const String& text, UI::Window* window, AutomationResponse* response)
{
    MainWindowTarget* main = getMainPluginWindow();
    return main && main->answerAutomationRequest(text, window, *response);
}

// Adds the window's position to the screen origin of its frame: a frame at (100, 50) and a window
// at (20, 30) give (120, 80). Without a frame, a default point stands in for the origin.
UI::Point screenPosition(const UI::Window& window)
{
    const UI::Point origin = window.getFrame() ? window.getFrame()->getScreenOrigin() : UI::Point();
    const UI::Point position = window.getAbsolutePosition();
    return {origin.x + position.x, origin.y + position.y};
}

void appAutomationRequest(AutomationRequest*, void*, AutomationResponse* response)
{
    if (!editorRegistered(response))
        return;
    // A plug-in has no application main window to take this request.
    response->setError("No ApplicationMainWindow has been registered");
}

void windowAutomationRequest(AutomationRequest* request, void*, AutomationResponse* response)
{
    if (!editorRegistered(response))
        return;
    UI::Window* widget = findWidget(requestString(request, "widget"), *response);
    if (!widget)
        return;
    // "Query:argument:argument"; a float the client sends as "fValue" travels as a named argument after them.
    std::vector<String> parts = requestString(request, "request").Split(':');
    // The first piece names the query and is copied out before it is erased. "Select:3:on" thus
    // gives the query "Select" with the arguments "3" and "on", followed by the float entry.
    const String query = parts.front();
    parts.erase(parts.begin());
    // The entry is added to every request, whether or not the client sent a float, so the
    // receiving widget must expect it as the last argument.
    parts.push_back(String("fValue=%1").Arg(static_cast<double>(request->getFloat("fValue"))));
    widget->handleAutomationQuery(query, parts, *response);
}

void pluginAutomationRequest(AutomationRequest* request, void*, AutomationResponse* response)
{
    if (!editorRegistered(response))
        return;
    MainWindowTarget* main = getMainPluginWindow();
    // The null window marks a question about the plug-in as a whole, and "Handled" tells the
    // client whether the target accepted it.
    const bool handled = main->answerAutomationRequest(requestString(request, "req"), nullptr, *response);
    response->setBool(handled, "Handled");
}

// Only builds the text; the main window target does the scrolling. With the left side chosen and
// the item "Piano", it receives "EnsureVisible:L:Piano" together with the widget.
void dualListBoxEnsureVis(AutomationRequest* request, void*, AutomationResponse* response)
{
    if (!editorRegistered(response))
        return;
    UI::Window* widget = findWidget(requestString(request, "widget"), *response);
    if (!widget)
        return;
    const char* side = request->getBool("leftSide") ? "L" : "R";
    sendWindowRequest(String("EnsureVisible:%1:%2").Arg(side).Arg(requestString(request, "item")), widget, response);
}

void executeConsoleCommand(AutomationRequest* request, void*, AutomationResponse* response)
{
    if (!editorRegistered(response))
        return;
    // Nothing is written to the response here, so the client sees success as the absence of an
    // error.
    getMainPluginWindow()->runAutomationConsoleCommand(requestString(request, "command"));
}

// Expands and scrolls to an item, then reports the screen point at the middle of its row for the
// client to aim at. The view is refreshed between the steps because each later one reads rows and
// positions that the earlier one changes.
void ensureExplorerRowVisible(UI::FileExplorerView& view, const String& item, AutomationResponse* response)
{
    // The two texts are joined as they are, so any separator needed between them must come from
    // the root folder or the item.
    const String path = view.getRootFolder() + item;
    view.getModel().setExpandedPaths({path});
    view.refresh();
    view.scrollToPath(path);
    view.refresh();
    const checked_value<unsigned> row = view.findRow(path);
    if (!row.m_bValid) {
        response->setError(String("The selection '%1' was not found").Arg(path).c_str());
        return;
    }
    constexpr int rowHeight = UI::FileExplorerView::kRowHeight;
    // The row index becomes a pixel offset, while the bar's range and page size are passed back
    // unchanged. A view without a scroll bar skips this step.
    if (UI::ScrollBar* bar = view.getScrollBar())
        bar->setRange(
            {bar->getMinimum(), bar->getMaximum()}, static_cast<int>(row.m_val) * rowHeight, bar->getPageSize());
    view.refresh();
    // The subtraction is unsigned, so a row above the first visible one wraps to a huge number and
    // fails the next test as well. Row 3 with first visible row 5 gives 4294967294.
    const unsigned distance = row.m_val - view.getFirstVisibleRow();
    if (distance > static_cast<unsigned>(view.getVisibleRowCount())) {
        response->setError(String("Selection row for '%1' could not be made visible").Arg(path).c_str());
        return;
    }
    const UI::Point at = screenPosition(view);
    response->setInt(at.x + view.getRect().width() / 2, "x");
    // Half a row is added to hit the middle: at a row height of 20, a distance of 2 gives 50
    // pixels below the top of the view.
    response->setInt(at.y + static_cast<int>(distance) * rowHeight + rowHeight / 2, "y");
}

void ensureListItemVisible(UI::ListBox& list, const String& item, AutomationResponse* response)
{
    bool found = false;
    const std::vector<String> texts = list.getItemTexts();
    // The loop goes on after a match, so with duplicate texts each one is scrolled to in turn and
    // the list ends at the last.
    for (unsigned index = 0; index < texts.size(); ++index) {
        if (texts[index] != item)
            continue;
        found = true;
        list.scrollToItem(index);
        list.invalidate();
        // Fetched after the scroll, so the position read below is the one the item ended up with.
        // If there is no item window, width and top count as 0.
        UI::ListBoxItem* itemWindow = list.getItem(index);
        const UI::Point origin = list.getFrame() ? list.getFrame()->getScreenOrigin() : UI::Point();
        const int parentLeft = list.getParent() ? list.getParent()->getAbsolutePosition().x : 0;
        const int width = itemWindow ? itemWindow->getRect().width() : 0;
        const int top = itemWindow ? itemWindow->getAbsolutePosition().y : 0;
        response->setInt(origin.x + parentLeft + width / 2, "x");
        response->setInt(origin.y + top + 2, "y");
    }
    if (!found)
        response->setError(String("ListBox could not find ListItem '%1'").Arg(item).c_str());
}

void fileExplorerViewEnsureVis(AutomationRequest* request, void*, AutomationResponse* response)
{
    if (!editorRegistered(response))
        return;
    UI::Window* widget = findWidget(requestString(request, "widget"), *response);
    const String item = requestString(request, "item");
    // A widget that was not found is null and fails both casts, so it too reaches the last branch
    // and gets that error.
    if (auto* view = dynamic_cast<UI::FileExplorerView*>(widget))
        ensureExplorerRowVisible(*view, item, response);
    else if (auto* list = dynamic_cast<UI::ListBox*>(widget))
        ensureListItemVisible(*list, item, response);
    else
        response->setError("fileExplorerViewEnsureVis could not find the right control");
}

// Adds the fields specific to the widget's class; the first matching branch wins. The casts also
// accept derived classes, so a class derived from another one tested here must be tested before
// it. The class names are fixed texts, which means a subclass is reported under the name of the
// class it matched.
void describeClass(UI::Window* widget, AutomationResponse* response)
{
    if (auto* knob = dynamic_cast<UI::Knob*>(widget)) {
        response->setString("PN2UI4KnobE", "classname");
        const Controller::FloatParam* param = knob->getController();
        // A knob without a controller reports the value 0, but still its range.
        response->setFloat(param ? param->Get() : 0.0f, "value");
        const value_range<float> range = knob->valueRange();
        response->setFloat(range.min, "min");
        response->setFloat(range.max, "max");
    } else if (auto* onOff = dynamic_cast<UI::OnOffButton*>(widget)) {
        response->setString("PN2UI11OnOffButtonE", "classname");
        response->setBool(onOff->getState(), "isOn");
        // The main window target may add details that the button itself does not hold.
        sendWindowRequest(String("GetInfo"), widget, response);
    } else if (auto* push = dynamic_cast<UI::PushButton*>(widget)) {
        response->setString("PN2UI10PushButtonE", "classname");
        response->setBool(push->isPressed(), "isPressed");
        sendWindowRequest(String("GetInfo"), widget, response);
    } else if (auto* text = dynamic_cast<UI::Text*>(widget)) {
        response->setString("PN2UI4TextE", "classname");
        response->setString(text->getText().c_str(), "text");
    } else if (auto* edit = dynamic_cast<UI::Edit*>(widget)) {
        response->setString("PN2UI4EditE", "classname");
        response->setString(edit->getText().c_str(), "text");
    } else if (auto* combo = dynamic_cast<UI::ComboBox*>(widget)) {
        response->setString("PN2UI8ComboBoxE", "classname");
        response->setString(combo->getLabelText().c_str(), "label");
        for (const String& entry : combo->getItems())
            response->setString(entry.c_str(), "item");
        response->setString(combo->getSelectedText().c_str(), "caption");
        const checked_value<unsigned> selected = combo->getSelectedIndex();
        // The index is compared with the item count as well, so index 3 in a list of three items
        // is reported as no selection instead of being read.
        const bool hasItem = selected.m_bValid && selected.m_val < combo->getItems().size();
        response->setString(hasItem ? combo->getItems()[selected.m_val].c_str() : kNoSelection, "selectedItem");
        response->setInt(combo->labelGap, "labelSpacing");
    } else if (auto* view = dynamic_cast<UI::FileExplorerView*>(widget)) {
        response->setString("PN2UI16FileExplorerViewE", "classname");
        const checked_value<String> last = view->lastSelected();
        // Having no last selection is sent as an empty text here, not as the placeholder used for
        // combo boxes.
        response->setString(last.m_bValid ? last.m_val.c_str() : "", "selectedItem");
        response->setString(view->getRootFolder().c_str(), "rootDir");
    } else if (dynamic_cast<UI::ScrollView*>(widget)) {
        response->setString("ScrollView", "classname");
        sendWindowRequest(String("GetInfo"), widget, response);
    } else {
        response->setString("PN2UI6WindowE", "classname");
    }
}

void getWidgetInfo(AutomationRequest* request, void*, AutomationResponse* response)
{
    if (!editorRegistered(response))
        return;
    UI::Window* widget = findWidget(requestString(request, "widget"), *response);
    if (!widget)
        return;
    // The fields common to all widgets come first and the class-specific ones follow. The path
    // lookup has already added the hierarchy to the same response.
    const UI::Point at = screenPosition(*widget);
    response->setInt(at.x, "x");
    response->setInt(at.y, "y");
    response->setInt(widget->getRect().width(), "width");
    response->setInt(widget->getRect().height(), "height");
    response->setBool(widget->isVisible(), "visible");
    response->setBool(widget->isEnabled(), "enabled");
    response->setBool(widget->isFocused(), "focus");
    describeClass(widget, response);
}

// Runs the registration test alone, so a successful answer carries no fields from here.
void getMenuBarInfo(AutomationRequest*, void*, AutomationResponse* response) { editorRegistered(response); }

void getPluginInfo(AutomationRequest*, void*, AutomationResponse* response)
{
    if (!editorRegistered(response))
        return;
    response->setInt(kCodeModDate, "CodeModDate");
    response->setString(kCodeBranch, "CodeBranch");
    // The target adds its own fields after the fixed ones, and its return value is not passed on
    // to the client.
    getMainPluginWindow()->answerAutomationRequest(String("GetPluginInfo"), nullptr, *response);
}

void getMetaDataTags(AutomationRequest*, void*, AutomationResponse* response)
{
    if (!editorRegistered(response))
        return;
    response->setString(kMetaDataTags, "tags");
    getMainPluginWindow()->answerAutomationRequest(String("GetMetaDataTags"), nullptr, *response);
}

} // namespace

// The names are what the client calls, so renaming one breaks its scripts. A new handler needs the
// count raised with it: too many entries do not compile, and too few leave empty ones that the
// bridge would still register. The table is static, so the returned reference stays valid.
const std::array<HandlerEntry, kHandlerCount>& handlerTable()
{
    static const std::array<HandlerEntry, kHandlerCount> table{{
        {"appAutomationRequest", &appAutomationRequest},
        {"windowAutomationRequest", &windowAutomationRequest},
        {"pluginAutomationRequest", &pluginAutomationRequest},
        {"dualListBoxEnsureVis", &dualListBoxEnsureVis},
        {"executeConsoleCommand", &executeConsoleCommand},
        {"fileExplorerViewEnsureVis", &fileExplorerViewEnsureVis},
        {"getWidgetInfo", &getWidgetInfo},
        {"getMenuBarInfo", &getMenuBarInfo},
        {"getPluginInfo", &getPluginInfo},
        {"getMetaDataTags", &getMetaDataTags},
    }};
    return table;
}

UI::Window* findWidget(const String& path, AutomationResponse& response)
{
    UI::Canvas* canvas = getCanvas();
    UI::Window* found = nullptr;
    // An empty path names nothing; it must not match the first window whose name happens to be empty too.
    if (canvas && !path.IsEmpty()) {
        const std::vector<String> parts = path.Split('|');
        Names names(parts.begin(), parts.end());
        // Frames and their top windows are searched in order, and the first complete match ends
        // both loops.
        for (UI::Frame* frame : std::vector<UI::Frame*>(canvas->frames)) {
            if (!frame)
                continue;
            for (UI::Window* top : std::vector<UI::Window*>(frame->getTopWindows())) {
                if (top && (found = matchWidgetPath(top, names)))
                    break;
            }
            if (found)
                break;
        }
    }
    if (!found) {
        response.setError("Widget not found");
        return nullptr;
    }
    String hierarchy = found->getName();
    // The chain runs from the widget outwards, the reverse of the request path. Gain inside Panel
    // inside a topmost Main, in a frame named "Editor", gives "Gain|Panel|Main[Editor]"; without a
    // frame the brackets stay empty.
    for (UI::Window* ancestor = found->getParent(); ancestor; ancestor = ancestor->getParent())
        hierarchy += String("|") + ancestor->getName();
    hierarchy += String("[") + (found->getFrame() ? found->getFrame()->GetName() : String()) + String("]");
    response.setString(hierarchy.c_str(), "hierarchy");
    return found;
}

} // namespace TestAutomation
