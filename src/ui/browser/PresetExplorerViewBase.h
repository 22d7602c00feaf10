#pragma once

#include "base/CheckedValue.h"
#include "base/Signal.h"
#include "base/String.h"
#include "ui/browser/FileExplorerView.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace Preset {
class PresetFileBase;
class PresetFileFactoryBase;
struct PresetValues;
} // namespace Preset

namespace UI {

class Menu;

/// How the presets of a folder are ordered.
enum PresetSortMode : int { SortByName = 0, SortByLastModified = 1, SortByLastUsed = 2 };

/// What the second constructor of the preset explorer takes.
struct PresetExplorerViewSettings {
    /// The file explorer's six icons, in its own order.
    std::shared_ptr<DIBits> explorerIcons[6];
    std::shared_ptr<DIBits> workingSettingsIcons[2];
    std::shared_ptr<DIBits> defaultIcons[2];
    bool showSpecialEntries = false;
    bool scrollBarOutside = false;
    bool clickPairing = false;
};

/// The tree of preset files in the preset window: a file explorer over one preset folder with the two
/// entries "<Working Settings>" and "<Default>" above it, sorting by name or by the times the presets
/// record, a context menu that expands or collapses every folder, optional pairing of two slow clicks
/// into a double-click, and the making of a new preset from the working settings. It reads presets
/// through the hub's file factory and never applies them. UI thread.
class PresetExplorerViewBase : public FileExplorerView {
public:
    static inline const String kWorkingSettingsName{"<Working Settings>"};
    static inline const String kDefaultName{"<Default>"};
    static inline const String kExpandedFoldersKey{"FileExplorer/ExpandedFolders"};
    /// Two clicks on one row at most this far apart pair into a double-click.
    static constexpr std::uint32_t kClickPairingMs = 1999;

    /// The icons come as: collapsed arrow, the same selected, expanded arrow, the same selected, folder
    /// icon, folder icon selected.
    PresetExplorerViewBase(Frame* frame, Window* parent, const String& name, Util::ConfigFile* config,
        const String& presetFolder, Preset::PresetFileFactoryBase* factory, std::shared_ptr<DIBits> icon1,
        std::shared_ptr<DIBits> icon2, std::shared_ptr<DIBits> icon3, std::shared_ptr<DIBits> icon4,
        std::shared_ptr<DIBits> icon5, std::shared_ptr<DIBits> icon6);
    PresetExplorerViewBase(Frame* frame, Window* parent, const String& name, Util::ConfigFile* config,
        const String& presetFolder, Preset::PresetFileFactoryBase* factory, const PresetExplorerViewSettings& settings);
    ~PresetExplorerViewBase() override;

    bool mouseDown(Point position, std::uint32_t flags) override;
    bool mouseDoubleClick(Point position, std::uint32_t flags) override;
    bool rightMouseDown(Point position, std::uint32_t flags) override;
    void sortEntries(std::vector<FileExplorerEntry>& entries) override;

    virtual void appendTabWindows(std::vector<Window*>& windows) { }
    virtual void fillContextMenu(Menu& menu, Point point);
    virtual void adjustNewPresetValues(Preset::PresetValues& values) { }

    void ensurePresetFolder();
    void rescanIfNeeded();
    void setPresetFolder(const String& folder);
    const String& getPresetFolder() const { return presetFolder_; }
    bool isUpToDate() const { return upToDate_; }
    void setSortMode(int mode);
    int getSortMode() const { return sortMode_; }
    /// Empty when the file cannot be read as a preset.
    std::shared_ptr<Preset::PresetFileBase> readPresetFile(const String& path) const;
    void setCurrentPreset(std::shared_ptr<Preset::PresetFileBase> preset);
    const std::shared_ptr<Preset::PresetFileBase>& getCurrentPreset() const { return currentPreset_; }
    /// Saves a new preset from the working settings and starts its rename; the path it was saved at,
    /// invalid without working settings or when it could not be saved.
    checked_value<String> newPreset(
        const std::shared_ptr<Preset::PresetFileBase>& workingSettings, const std::map<String, bool>& categories);
    /// 1 expands, 0 collapses every folder below the preset folder; anything else does nothing.
    void setAllFoldersExpanded(unsigned expand);

    Signal<>& listRescanned() { return listRescanned_; }
    Signal<>& currentPresetChanged() { return currentPresetChanged_; }
    Signal<>& presetActivated() { return presetActivated_; }
    Preset::PresetFileFactoryBase* getFactory() const { return factory_; }

private:
    bool upToDate_ = false;
    Signal<> listRescanned_;
    Signal<> currentPresetChanged_;
    Signal<> presetActivated_;
    std::uint32_t firstClickTime_ = 0;
    bool firstClickPending_ = false;
    checked_value<unsigned> firstClickRow_;
    checked_value<bool> clickPairing_;
    Preset::PresetFileFactoryBase* factory_ = nullptr;
    String presetFolder_;
    std::shared_ptr<Preset::PresetFileBase> currentPreset_;
    int sortMode_ = SortByName;
};

} // namespace UI
