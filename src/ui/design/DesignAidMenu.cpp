#include "ui/design/DesignAid.h"

#include "ui/core/Canvas.h"
#include "ui/core/Frame.h"
#include "ui/core/HostWindow.h"
#include "ui/design/DesignSession.h"
#include "ui/native/PlatformSupport.h"
#include "ui/native/PopupMenu.h"

#include <algorithm>
#include <functional>
#include <memory>

namespace UI {

namespace {
// The shortcut modifier as this platform's keyboard has it (Control), written as the menu writes shift and alt.
const char* const kCommandSymbol = "ctrl+";
} // namespace

void DesignAid::showMoreOptionsMenu()
{
    DesignSession* session = getLiveSession();
    if (!session)
        return;
    DesignSession& s = *session;
    const std::vector<Window*>& selection = s.getSelection();
    Window* first = selection.empty() ? nullptr : selection.front();
    const bool anySelected = !selection.empty() || !s.getSelectedGuides(DesignSession::Vertical).empty()
        || !s.getSelectedGuides(DesignSession::Horizontal).empty();
    const bool hasSiblings = first && first->getParent() && first->getParent()->getChildren().size() > 1;
    const bool several = selection.size() >= 2;
    const bool reparentable = !selected_.empty()
        && std::all_of(selected_.begin(), selected_.end(), [](Window* w) { return w->isCreatedByLayout(); });

    std::unique_ptr<Native::PopupMenu> menu(Native::createPopupMenu());
    if (!menu)
        return;
    unsigned index = 0;
    auto add = [&](const String& text, bool checked, bool enabled, std::function<void()> command) {
        Signal<>* chosen = menu->addItem(false, text, checked, 0, 0, nullptr, {}, {});
        menu->setItemEnabled(index++, enabled);
        if (chosen)
            chosen->connect(this, std::move(command));
    };
    auto separator = [&] {
        menu->addItem(true, String(), false, 0, 0, nullptr, {}, {});
        ++index;
    };
    auto tree = [this](auto action) {
        return [this, action] {
            if (DesignTreeTool* tool = getWindowTree())
                action(*tool);
        };
    };
    const String command(kCommandSymbol);

    add(String("Deselect (%1D)").Arg(command), false, anySelected, [&s] { s.clearSelection(); });
    add(String("Select parent (P)"), false, first && first->getParent(), [&s] { s.selectParent(); });
    add(String("Select next sibling (N, tab)"), false, hasSiblings, [&s] { s.selectSibling(true); });
    add(String("Select previous sibling (shift+N, shift+tab)"), false, hasSiblings, [&s] { s.selectSibling(false); });
    add(String("Select child (C)"), false, first && !first->getChildren().empty(), [&s] { s.selectFirstChild(); });
    add(String("Show selection frames (\\)"), s.showsSelectionFrames(), true, [&s] { s.toggleSelectionFrames(); });
    add(String("Show guides at the centers of selected windows ([)"), s.showsCentreLines(), true,
        [&s] { s.toggleCentreLines(); });
    add(String("Show guides at the edges of selected windows (])"), s.showsEdgeLines(), true,
        [&s] { s.toggleEdgeLines(); });
    add(String("Show guides projecting from cursor (I)"), s.showsCrosshair(), true, [&s] { s.toggleCrosshair(); });
    add(String("Toggle no-select state for selected windows (1)"), false, first != nullptr,
        [&s] { s.toggleNoSelect(); });
    add(String("Delete selected windows and guides (delete)"), false, anySelected, [&s] {
        s.deleteSelectedWindows();
        s.deleteSelectedGuides();
    });
    separator();
    add(String("Make new window (M)"), false, true, [this] { showWindowMaker(); });
    separator();
    add(String("Reparent selected windows (R)"), false, reparentable,
        [&s, copy = selection] { s.beginReparent(copy); });
    separator();
    add(String("Find window by name (F)"), false, true, [&s] { s.beginSearch(); });
    add(String("Dump window tree to debug console (J)"), false, true, [&s] { s.dumpWindowTree(); });
    add(String("Show window tree tool (T)"), false, true, [this] { showWindowTree(); });
    separator();
    add(String("Align objects to min X or Y (A)"), false, several, [&s] { s.beginAlign(false); });
    add(String("Align objects to max X or Y (shift+A)"), false, several, [&s] { s.beginAlign(true); });
    add(String("Space objects evenly (S)"), false, several, [&s] { s.beginSpace(); });
    separator();
    add(String("Undo most recent geometry change (%1Z)").Arg(command), false, s.getUndoDepth() > 0, [&s] { s.undo(); });
    add(String("Redo most recent geometry change (shift+%1Z)").Arg(command), false, s.getRedoDepth() > 0,
        [&s] { s.redo(); });
    add(String("A/B selected windows between original and current geometries (B)"), false, true,
        [&s] { s.toggleFirstSeenGeometry(false); });
    add(String("A/B all windows between original and current geometries (%1B)").Arg(command), false, true,
        [&s] { s.toggleFirstSeenGeometry(true); });
    add(String("Reload layout from layout file (%1L)").Arg(command), false, true, [&s] { s.loadLayout(); });
    separator();
    add(String("Show children of selected windows in Window Tree (+)"), false, true,
        tree([](DesignTreeTool& t) { t.setSelectedExpanded(true); }));
    add(String("Hide children of selected windows in Window Tree (-)"), false, true,
        tree([](DesignTreeTool& t) { t.setSelectedExpanded(false); }));
    add(String("Select previous window in Window Tree (9)"), false, true,
        tree([](DesignTreeTool& t) { t.selectPreviousWindow(); }));
    add(String("Select next window in Window Tree (0)"), false, true,
        tree([](DesignTreeTool& t) { t.selectNextWindow(); }));
    separator();
    add(String("Show palette editor (console: 'editpalette')"), false, true, [this] {
        if (Canvas* canvas = getCanvas())
            canvas->showPaletteEditor(getFrame());
    });

    menu->popUp(getFrame() ? getFrame()->getNativeView() : nullptr, Native::getMouseScreenLocation());
}

} // namespace UI
