/*
 * Opens, closes and repaints the module's editor through one module operation, where the block's
 * command picks the action and open_, set only when opening succeeds, makes later requests do
 * nothing if it failed.
 */
#include "OpenEditor.h"

#include "EditorWindow.h"

namespace Adapter {

OpenEditor::OpenEditor(const HostedInstance& hosted, EditorWindow& window)
    : hosted_(hosted)
{
    TessalyEditorBlock block{};
    block.command = TESSALY_EDITOR_OPEN;
    block.parentView = reinterpret_cast<void*>(window.handle());
    open_ = hosted_.module().call(TESSALY_OP_EDITOR, 1, hosted_.instance(), &block) == TESSALY_OK;
}

void OpenEditor::close()
{
    if (!open_)
        return;
    // Cleared before the call, so the destructor's close after an explicit one returns early.
    open_ = false;
    TessalyEditorBlock block{};
    block.command = TESSALY_EDITOR_CLOSE;
    hosted_.module().call(TESSALY_OP_EDITOR, 1, hosted_.instance(), &block);
}

void OpenEditor::invalidate() const
{
    if (!open_)
        return;
    TessalyEditorBlock block{};
    block.command = TESSALY_EDITOR_INVALIDATE;
    hosted_.module().call(TESSALY_OP_EDITOR, 1, hosted_.instance(), &block);
}

} // namespace Adapter
