/*
 * Loads preset files through a cache checked against the disk, records the chosen one in the state
 * element, and pushes its values to the elements through the binding. Loading, recording and
 * applying are separate calls: loadPreset returns the file, onPresetLoaded stores its path and
 * values, and applyPreset sends values out. An apply runs at once or, when shouldDeferApply says
 * so, waits until a later pollPendingApply finds the elements ready. Both routes end in
 * onPresetApplied, which sends out the status text that onPresetLoaded left behind.
 */
#include "preset/PresetHubBase.h"

#include "base/Exception.h"
#include "base/File.h"
#include "base/TestAutomationEvents.h"
#include "preset/PresetDSPInterfaceBase.h"
#include "preset/PresetFileBase.h"
#include "preset/PresetState.h"

#include <filesystem>
#include <system_error>

namespace Preset {

namespace {

struct FileStamp {
    std::int64_t modifiedTicks = 0;
    std::uint64_t sizeBytes = 0;
};

// Whole seconds would miss a save made in the same second as the read, so the stamp keeps the
// file system's full resolution.
FileStamp StampOf(const String& path)
{
    FileStamp stamp;
    // The error_code overloads report failure without throwing. A query that fails leaves its
    // field at 0, so a missing file gets the stamp 0/0.
    std::error_code error;
    const std::filesystem::path file(path.ToStdString());
    const auto modified = std::filesystem::last_write_time(file, error);
    if (!error)
        stamp.modifiedTicks = static_cast<std::int64_t>(modified.time_since_epoch().count());
    const auto size = std::filesystem::file_size(file, error);
    if (!error)
        stamp.sizeBytes = static_cast<std::uint64_t>(size);
    return stamp;
}

} // namespace

PresetHubBase::PresetHubBase(
    DSP::PresetState::PresetState& state, PresetFileFactoryBase& factory, PresetDSPInterfaceBase& binding)
    : Object(String("PresetHubBase"))
    , factory_(&factory)
    , binding_(&binding)
    , state_(&state)
{
    // Must run before the values are copied. If the factory returns no file, the current values
    // stay empty and getDefaultPreset() returns null.
    makeDefaultPreset();
    if (defaultPreset_)
        currentValues_ = defaultPreset_->getValues();
}

PresetHubBase::~PresetHubBase() = default;

void PresetHubBase::makeDefaultPreset()
{
    defaultPreset_ = factory_->newPresetFile();
    if (!defaultPreset_)
        return;
    defaultPreset_->setDefaultValues();
    defaultPreset_->setName(String("Default"));
    defaultPreset_->setMetadata(String(PresetFileBase::kComments), String("Factory default settings"));
}

std::shared_ptr<PresetFileBase> PresetHubBase::loadPreset(const String& path)
{
    try {
        // Taken before the read: if the file is saved while it is being read, the cache keeps the
        // older stamp and the next load reads the file again.
        const FileStamp stamp = StampOf(path);
        if (auto cached = cache_.find(path); cached != cache_.end()) {
            // Another instance may have saved over the file since: only an unchanged file is served
            // from memory, so a later re-save cannot undo that edit.
            if (cached->second.modifiedTicks == stamp.modifiedTicks && cached->second.sizeBytes == stamp.sizeBytes)
                return cached->second.file;
            // Dropped before the existence check, so a preset deleted from disk does not linger in
            // the cache.
            cache_.erase(cached);
        }
        if (!Util::File::Exists(path))
            return nullptr;
        std::shared_ptr<PresetFileBase> file = factory_->newPresetFile();
        if (!file)
            return nullptr;
        PresetResult result = file->read(path);
        if (!result) {
            // Handing back a file that failed to read would apply factory defaults and could be
            // re-saved over the user's preset.
            infoText_ = String("Unable to load file %1: %2").Arg(path).Arg(result.GetText());
            return nullptr;
        }
        // A refused file is not cached, so it is read and offered again on the next load. The info
        // text is left as it was.
        if (!acceptLoadedFile(file))
            return nullptr;
        cache_[path] = CachedFile{file, stamp.modifiedTicks, stamp.sizeBytes};
        return file;
    } catch (const Exception::Base& error) {
        infoText_ = String("Unable to load file %1: %2").Arg(path).Arg(error.GetMessage());
        return nullptr;
    }
}

void PresetHubBase::removePreset(const String& path)
{
    try {
        auto found = cache_.find(path);
        // Only the cache entry goes; the file on disk stays, and holders of the shared pointer
        // keep their object. The next loadPreset for this path reads from disk.
        if (found != cache_.end() && found->second.file)
            cache_.erase(found);
    } catch (const Exception::Base& error) {
        infoText_ = String("Unable to remove file %1: %2").Arg(path).Arg(error.GetMessage());
    }
}

String PresetHubBase::getCurrentPresetPath() const { return state_->getCurrentPresetPath(); }

bool PresetHubBase::mayOpenCurrentPreset() const
{
    const String path = getCurrentPresetPath();
    // Without the empty check, an empty current path would match the still empty chosenPath_
    // before the first load.
    return (!chosenPath_.IsEmpty() && path == chosenPath_) || factory_->isInPresetFolders(path);
}

void PresetHubBase::setCurrentPresetLabel(const String& label, bool useAsDefault)
{
    state_->setLabel(label, useAsDefault);
}

void PresetHubBase::onPresetLoaded(const String& path, const std::shared_ptr<PresetFileBase>& file)
{
    if (!file)
        return;
    currentValues_ = file->getValues();
    chosenPath_ = path;
    state_->setCurrentPresetPath(path);
    state_->emitChanged();
    // Held back until onPresetApplied, so that a deferred preset is not announced before its
    // values are in place.
    statusText_ = String("Loaded preset: %1").Arg(file->getName());
    presetLoadedSignal_.emit();
}

void PresetHubBase::applyNow(const PresetValues& values)
{
    applyStartingSignal_.emit();
    // An empty filter means no filtering, not that every category is shut out.
    if (!categoryFilter_.empty())
        binding_->applyValuesFiltered(values, categoryFilter_);
    else
        binding_->applyValues(values);
}

void PresetHubBase::applyPreset(const std::shared_ptr<PresetFileBase>& file, const PresetValues& values)
{
    applying_ = true;
    if (shouldDeferApply(file, values)) {
        // Only the first deferred apply asks for the bypass. If B arrives while A is waiting, B
        // replaces A's file and values below, the bypass request stands, and only B is applied.
        if (!applyPending_) {
            bypassRequested_ = isProcessingActive();
            if (bypassRequested_)
                setPresetChangingBypass(true);
            applyPending_ = true;
        }
        pendingFile_ = file;
        pendingValues_ = values;
        return;
    }
    applyNow(values);
    onPresetApplied(file->getName());
}

void PresetHubBase::pollPendingApply()
{
    if (!applyPending_)
        return;
    // Audio may have started after the apply was queued: the elements must then fade out first, or
    // the apply would wait for a bypass nobody asked for.
    if (!bypassRequested_ && isProcessingActive()) {
        bypassRequested_ = true;
        setPresetChangingBypass(true);
    }
    if (isReadyToApply())
        completePendingApply();
}

void PresetHubBase::completePendingApply()
{
    if (!pendingFile_ || !shouldDeferApply(pendingFile_, pendingValues_))
        return;
    // Checked here too because this method is public and can be reached without pollPendingApply.
    // With no audio running there is nothing to wait for.
    if (isProcessingActive() && !isReadyToApply())
        return;
    applyNow(pendingValues_);
    // Lifted only after the new values are in, so the elements do not come back with the old
    // preset's settings.
    setPresetChangingBypass(false);
    bypassRequested_ = false;
    onPresetApplied(pendingFile_->getName());
    applyPending_ = false;
}

void PresetHubBase::onPresetApplied(const String& name)
{
    TestAutomation::logMessage("PresetLoaded", name.c_str(), 0);
    if (statusText_) {
        // Copied and cleared before the signal goes out, so a listener that loads another preset
        // can leave a new text without it being wiped. An apply with no load before it sends no
        // status.
        const String text = *statusText_;
        statusText_.reset();
        statusSignal_.emit(text);
    }
    // Cleared before the signal, so listeners that ask isApplying() get false.
    applying_ = false;
    appliedSignal_.emit();
}

} // namespace Preset
