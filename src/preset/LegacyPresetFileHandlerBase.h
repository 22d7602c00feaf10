#pragma once

#include "base/String.h"

namespace Preset {

class PresetFileBase;

/// The hook through which a preset file could recognise an older layout. This product has none, so the
/// handler names no root and accepts nothing. Owned by its file; UI thread.
class LegacyPresetFileHandlerBase {
public:
    explicit LegacyPresetFileHandlerBase(PresetFileBase& file)
        : file_(&file)
    {
    }
    virtual ~LegacyPresetFileHandlerBase() = default;

    virtual String getRootElementName() const { return String(""); }
    virtual bool acceptsRootElementName(const String& name) const { return false; }
    PresetFileBase& getFile() const { return *file_; }

private:
    PresetFileBase* file_ = nullptr;
};

} // namespace Preset
