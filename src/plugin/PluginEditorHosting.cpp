/*
 * Creates, closes, rebuilds and feeds the editor of one plugin instance. Numbered host commands
 * arrive in handleEditorCommand and go on to small methods that do nothing, or answer a default,
 * while editor_ is null. instantiateUI makes the editor with the maker installed for the process,
 * and closeEditor destroys it and brings back settings that a reconfiguration parked.
 * doDeferredWork collects requests that were left as flags and may close and reopen the editor on
 * the way. The flag editorViewOpen_ follows editor_ through opening and closing, for readers that
 * must not touch the pointer.
 */
#include "plugin/Plugin.h"

#include "base/Atomic.h"
#include "base/ConfigFile.h"
#include "base/File.h"
#include "base/Path.h"
#include "base/SystemInfo.h"
#include "base/Thread.h"
#include "dsp/framework/DSPSetImpl.h"
#include "dsp/framework/Element.h"
#include "platform/RunLoop.h"
#include "plugin/HostEnvironment.h"
#include "plugin/PluginAnalytics.h"
#include "plugin/PluginDefinition.h"
#include "plugin/PluginInternal.h"
#include "plugin/PluginUICodeToken.h"
#include "plugin/TransformBase.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>

using namespace PluginInternal;

namespace {

InstalledMaker<PluginEditor::Maker>& InstalledEditorMaker()
{
    // Built on the first call, so a maker can be installed even while other files' static objects
    // are still being constructed.
    static InstalledMaker<PluginEditor::Maker> maker;
    return maker;
}

} // namespace

void Plugin::setEditorMaker(PluginEditor::Maker maker) { InstalledEditorMaker().install(std::move(maker)); }

// ---------------------------------------------------------------------------------------------------------
// Editor hosting (the windowless half: the editor itself is reached only through PluginEditor)

bool Plugin::hasEditorView() const { return editor_ != nullptr && editor_->getNativeView() != nullptr; }

void Plugin::requestEditorRefresh()
{
    // refreshPending_ folds a burst of requests into one posted event. Without a view the flag
    // stays clear, so the first request after an editor opens is still posted.
    if (!hasEditorView() || refreshPending_)
        return;
    refreshPending_ = true;
    postEditorEvent(PluginEditor::kRefreshEvent, 0);
}

void Plugin::postEditorEvent(std::int32_t code, std::uint32_t value)
{
    if (hasEditorView())
        editor_->postEvent(code, value);
}

bool Plugin::openEditor(const PluginEditor::Placement& placement, bool capture)
{
    return instantiateUI(placement, capture);
}

// Makes the editor and reports whether one is open afterwards. A second open while one exists
// returns false and leaves the existing editor alone.
bool Plugin::instantiateUI(const PluginEditor::Placement& placement, bool capture)
{
    if (editor_)
        return false;
    UI::ScopedUICode code(token_.get());
    if (capture) {
        // reserve counts entries, not bytes: 100000 / 8 gives room for 12500.
        recordList_.reserve(kRecordCaptureBytes / sizeof(std::uint64_t));
        editorStamp_ = 0;
    }
    // The maker is copied out under its lock and called after the lock is released, so making an
    // editor never holds up an install, and an install cannot change the maker in use.
    const PluginEditor::Maker maker = InstalledEditorMaker().get();
    if (maker)
        editor_ = maker(*this, placement);
    // An editor without a native view counts as a failed open. Dropping it here lets the rest of
    // the class take a non-null editor_ as an editor that opened.
    if (editor_ && editor_->getNativeView() == nullptr)
        editor_.reset();
    // Stored only after the view check, so other threads are never told of an editor that is about
    // to be dropped.
    editorViewOpen_.store(editor_ != nullptr, std::memory_order_release);
    // The notice appears at the first successful open. A later open, including the one in
    // rebuildUI, finds the flag set and skips it.
    if (editor_ && !editorOpenedBefore_) {
        editorOpenedBefore_ = true;
        showResourceOverrideNotice();
    }
    if (editor_)
        analytics_->onFirstEditorOpen(*settings_);
    onEditorOpened();
    return editor_ != nullptr;
}

void Plugin::showResourceOverrideNotice()
{
    // Someone who set the override for their own work could otherwise forget it and wonder why the editor
    // no longer looks as it should.
    const String folder = resourceOverrideKey_->GetValue();
    if (folder.IsEmpty())
        return;
    editor_->showMessage(String("Resource Directory"),
        String("The resource directory is overridden, so resources will be loaded from \"%1\" rather than from "
               "the resource bundle. To clear this, type \"resourcedir\" with no additional arguments into the "
               "plugin console, and press enter.")
            .Arg(folder));
}

// Destroys the editor, then settles what depended on it. The rebuild flag is taken with an
// exchange, so a later doDeferredWork does not find a rebuild still due for an editor that is
// gone. Without an editor the call does nothing, and parked state stays parked.
void Plugin::closeEditor(bool saveSettings)
{
    if (!editor_)
        return;
    UI::ScopedUICode code(token_.get());
    // While a reconfiguration has the settings parked, the elements hold defaults that must not be stored.
    const bool parked = editorRebuildPending_.load() || !pendingState_.empty();
    if (saveSettings && !parked)
        saveElementConfigParams();
    // Cleared before the editor is destroyed, so the flag does not promise a view that is already
    // being torn down.
    editorViewOpen_.store(false, std::memory_order_release);
    // Moving the pointer out first makes editor_ null while the editor's destructor runs. Calls
    // that come back into the plugin from there find no editor instead of a half-destroyed one.
    std::unique_ptr<PluginEditor> closing = std::move(editor_);
    closing.reset();
    // A refresh still pending went to the old editor. If the flag stayed set, requestEditorRefresh
    // would post nothing to the next one.
    refreshPending_ = false;
    if (DSP::DSPSetImpl* set = getDSPSet())
        set->ProcessUICommands();
    markPendingCommandsDone();
    // A reconfiguration off the main thread left its state for the editor's rebuild; with the editor gone
    // there is no rebuild, so the state and the configuration parameters come back now.
    if (editorRebuildPending_.exchange(false) || !pendingState_.empty())
        restoreParkedState();
}

// Reloads the configuration parameters first and applies the parked state last, so the state has
// the final word on anything both of them set.
void Plugin::restoreParkedState()
{
    keepAlive_.clear();
    loadElementConfigParams();
    if (pendingState_.empty())
        return;
    // The bytes move to a local before setState runs. An empty pendingState_ is what tells
    // gesturesSuppressed and closeEditor that nothing is parked any more, and the local keeps the
    // buffer alive for the whole call.
    std::vector<std::uint8_t> state = std::move(pendingState_);
    pendingState_.clear();
    setState(static_cast<std::uint32_t>(state.size()), state.data(), pendingStateVersion_);
}

void Plugin::rebuildUI()
{
    if (!editor_)
        return;
    // Copied now, because the editor that holds the placement is destroyed before the new one is
    // made.
    const PluginEditor::Placement placement = editor_->getPlacement();
    // Closing restores whatever a reconfiguration parked.
    editorRebuildPending_ = true;
    // doDeferredWork has already cleared the rebuild flag, so it was set again just above:
    // closeEditor then reloads the configuration parameters even when pendingState_ is empty.
    // Nothing is saved, since the elements may hold defaults.
    closeEditor(false);
    instantiateUI(placement, false);
}

// Carries out work that other code could only ask for. Each flag is cleared as it is read, so a
// request that arrives during the work is kept for the next call. The rebuild comes first, which
// lets the refresh event below reach the new editor.
void Plugin::doDeferredWork()
{
    if (!initialized_)
        return;
    if (editorRebuildPending_.exchange(false))
        rebuildUI();
    if (elementRefreshRequested_.exchange(false)) {
        refreshDSPSet();
        requestEditorRefresh();
    }
    if (DSP::DSPSetImpl* set = getDSPSet())
        set->ProcessUICommands();
    if (transform_)
        transform_->onIdle();
    // writeParamValue makes the same swap on this word, so whichever gets there first handles the
    // request and the other passes by.
    if (Atomic::CompareAndSwap(&latencyRequestUI_, 0u, 1u)) {
        refreshDSPSet();
        updateLatency(kUIContext, true);
    }
}

// Only UI code steps out of the token around its host calls; the audio thread's calls (latency notices
// after a block) have nothing to do with it.
void Plugin::beforeHostCallback()
{
    if (token_ && Platform::RunLoop::shared().isOwnerThread())
        token_->beforeHostCallback();
}

// Tests the same conditions as beforeHostCallback, so a thread that stepped out of the token steps
// back in and any other thread leaves it alone.
void Plugin::afterHostCallback()
{
    if (token_ && Platform::RunLoop::shared().isOwnerThread())
        token_->afterHostCallback();
}

std::int32_t Plugin::countEditorWindows(TessalyEditorWindowsBlock* block)
{
    block->count = 0;
    return TESSALY_OK;
}

void Plugin::editorCommand2()
{
    if (editor_)
        editor_->onEditorCommand2();
}
void Plugin::editorCommand3()
{
    if (editor_)
        editor_->onEditorCommand3();
}
void Plugin::invalidateEditor()
{
    if (editor_)
        editor_->invalidate();
}
// Without an editor the answer is true, so command 5 then reports 1.
bool Plugin::queryEditor() { return editor_ ? editor_->query() : true; }
void* Plugin::getEditorView() { return editor_ ? editor_->getNativeView() : nullptr; }
void Plugin::setEditorViewOffset(std::int32_t x, std::int32_t y)
{
    if (editor_)
        editor_->setViewOffset(x, y);
}
void Plugin::setEditorWindowRect(std::int32_t width, std::int32_t height)
{
    if (editor_)
        editor_->setWindowRect(width, height);
}

// The outcome travels in block->handled, which is 0 when no editor is open. The return value is
// false either way.
bool Plugin::handleKeyEvent(TessalyKeyBlock* block)
{
    const bool handled = editor_
        && editor_->handleKey(block->kind, block->virtualKey, block->character, block->modifiers, block->repeat != 0);
    block->handled = handled ? 1 : 0;
    return false;
}

// Reports through block->handled just as handleKeyEvent does.
bool Plugin::handleMouseEvent(TessalyMouseBlock* block)
{
    const bool handled = editor_
        && editor_->handleMouse(
            block->x, block->y, block->wheelDelta, block->kind, block->modifiers, block->useCurrentPosition != 0);
    block->handled = handled ? 1 : 0;
    return false;
}

// Dispatches on block->command and uses the same block for input and output: command 5 answers in
// result, 6 in view, and 10 overwrites width and height. An unknown command returns
// TESSALY_BAD_REQUEST and leaves the block unchanged.
std::int32_t Plugin::handleEditorCommand(TessalyEditorBlock* block)
{
    const PluginDefinition& definition = getDefinition();
    switch (block->command) {
    case 0: {
        PluginEditor::Placement placement;
        placement.parentView = block->parentView;
        placement.x = block->x;
        placement.y = block->y;
        placement.hostFlags = block->hostFlags;
        placement.activateOnClick = block->activateOnClick != 0;
        return openEditor(placement, block->capture != 0) ? TESSALY_OK : TESSALY_EDITOR_FAILED;
    }
    case 1:
        closeEditor(true);
        return TESSALY_OK;
    case 2:
        editorCommand2();
        return TESSALY_OK;
    case 3:
        editorCommand3();
        return TESSALY_OK;
    case 4:
        invalidateEditor();
        return TESSALY_OK;
    case 5:
        block->result = queryEditor() ? 1 : 0;
        return TESSALY_OK;
    case 6:
        block->view = getEditorView();
        return TESSALY_OK;
    case 7:
        block->clearedWord = 0;
        return TESSALY_OK;
    case 8:
        setEditorViewOffset(block->x, block->y);
        return TESSALY_OK;
    case 9:
        setEditorWindowRect(block->width, block->height);
        return TESSALY_OK;
    case 10: {
        // A missing limit falls back to the requested size, which leaves that side open. With
        // limits 400 and 1200, a request for 300 becomes 400 and one for 1500 becomes 1200. Should
        // the limits cross, the high one wins, because it is applied last.
        auto clamp = [](std::int32_t requested, checked_value<std::int32_t> low, checked_value<std::int32_t> high) {
            const float lo = static_cast<float>(low.m_bValid ? low.m_val : requested);
            const float hi = static_cast<float>(high.m_bValid ? high.m_val : requested);
            return static_cast<std::int32_t>(std::min(hi, std::max(lo, static_cast<float>(requested))));
        };
        block->width = clamp(block->width, definition.getMinEditorWidth(), definition.getMaxEditorWidth());
        block->height = clamp(block->height, definition.getMinEditorHeight(), definition.getMaxEditorHeight());
        return TESSALY_OK;
    }
    case 11:
        block->platformKind = 2;
        block->result = 1;
        return TESSALY_OK;
    default:
        return TESSALY_BAD_REQUEST;
    }
}

String Plugin::getLanguage() const { return HostEnvironment::getLanguage(*settings_); }

String Plugin::getProductDataFolder() const { return HostEnvironment::getProductDataFolder(getDefinition()); }

String Plugin::getHelpFilePath() const { return HostEnvironment::getHelpFilePath(getDefinition(), getLanguage()); }

// Opens the page when the help file for the current language exists and passes on that result.
// Otherwise it returns false, and the user sees a message only if an editor is there to show it.
bool Plugin::openHelp(checked_value<int> page, unsigned pageCount, const Util::Help::PageEntry* pages)
{
    if (Util::File::Exists(getHelpFilePath()))
        return Util::Help::OpenPage(getHelpFilePath(), page, pageCount, pages);
    if (editor_)
        // Joined piece by piece: a path holding "%2" must not take the product's name.
        editor_->showMessage(String("Help Not Found"),
            String("The help file (") + Util::Path::NormalizeFile(getHelpFilePath())
                + String(") was not found. Please reinstall ") + getDefinition().getProductDisplayName()
                + String(" in order to access its help file."));
    return false;
}
