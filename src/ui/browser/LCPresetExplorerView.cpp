#include "ui/browser/LCPresetExplorerView.h"

#include "ui/core/Frame.h"
#include "ui/widgets/display/Menu.h"

namespace UI {

LCPresetExplorerView::LCPresetExplorerView(Frame* frame, Window* parent, const String& name, Util::ConfigFile* config,
    const String& presetFolder, Preset::PresetFileFactoryBase* factory, const PresetExplorerViewSettings& settings,
    int defaultMenu)
    : PresetExplorerViewBase(frame, parent, name, config, presetFolder, factory, settings)
    , defaultMenu_(defaultMenu)
{
}

LCPresetExplorerView::~LCPresetExplorerView() = default;

void LCPresetExplorerView::onDefaultMenuItem(int item)
{
    if (item == 0)
        setCurrentAsDefaultRequested_.emit();
    else if (item == 1)
        resetDefaultRequested_.emit();
}

void LCPresetExplorerView::addResetItem(Menu& menu)
{
    if (isDefaultCustomized && isDefaultCustomized())
        menu.addTextItem(String("Reset <Default> to factory default")).connect(this, [this] { onDefaultMenuItem(1); });
}

bool LCPresetExplorerView::rightMouseDown(Point position, std::uint32_t flags)
{
    Frame* frame = getFrame();
    if (frame && contextMenu_ && contextMenu_->getFrame() == frame && frame->getMenuWindow() != contextMenu_)
        frame->setMenuWindow(contextMenu_);
    return PresetExplorerViewBase::rightMouseDown(position, flags);
}

void LCPresetExplorerView::fillContextMenu(Menu& menu, Point point)
{
    const checked_value<unsigned> row = rowAt(point);
    const FileExplorerRow* record = rowAtIndex(row);
    if (defaultMenu_ && record && !record->folder) {
        if (record->special) {
            menu.addTextItem(String("Set current state as <Default>")).connect(this, [this] { onDefaultMenuItem(0); });
        } else if (readPresetFile(record->path)) {
            const String path = record->path;
            menu.addTextItem(String("Set \"%1\" as <Default>").Arg(record->name)).connect(this, [this, path] {
                setPresetAsDefaultRequested_.emit(path);
            });
        } else {
            menu.addTextItem(String("Cannot set %1 - *Invalid Preset*").Arg(record->name));
        }
        addResetItem(menu);
    }
    PresetExplorerViewBase::fillContextMenu(menu, point);
}

} // namespace UI
