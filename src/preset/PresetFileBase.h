#pragma once

#include "base/String.h"
#include "preset/PresetResult.h"
#include "preset/PresetValues.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

class TiXmlDocument;
class TiXmlElement;

namespace Util {
class ConfigFile;
}

namespace Preset {

class LegacyPresetFileHandlerBase;
class PresetDSPInterfaceBase;

/// The in-memory side of one preset file: where it lives, its name, metadata texts, value set and
/// version, and the XML reader and writer. Every read starts from the element set's factory defaults,
/// so a file object can be read again without keeping anything of an earlier read. Saving writes a new
/// file beside the old one and renames it over it, so a failed save leaves the earlier preset whole.
/// UI thread only; holds no lock.
class PresetFileBase {
public:
    static constexpr const char* kReadOnly = "ReadOnly";
    static constexpr const char* kComments = "Comments";
    static constexpr const char* kLastUsed = "LastUsed";
    static constexpr const char* kLastModified = "LastModified";

    PresetFileBase();
    virtual ~PresetFileBase();
    PresetFileBase(const PresetFileBase&) = delete;
    PresetFileBase& operator=(const PresetFileBase&) = delete;

    virtual PresetDSPInterfaceBase* getDSPInterface() = 0;
    virtual PresetResult read(const String& path);
    virtual PresetResult reload() { return read(path_); }
    /// Saves the file's own values to its own path, stamping "LastModified" when asked.
    virtual PresetResult saveInPlace(bool stampModified) { return save(path_, PresetValues(values_), stampModified); }
    virtual PresetResult save(const String& path, const PresetValues& values, bool stampModified);
    virtual void setDefaultValues();
    virtual String getRootElementName() const = 0;
    virtual std::uint32_t getCurrentPluginVersion() const = 0;
    virtual std::uint32_t getCurrentPluginBuild() const = 0;
    virtual std::uint32_t getCurrentParamsVersion() const = 0;
    virtual bool isCategoryRequired(const String& category) const { return true; }
    virtual bool isCurrentLayout(const TiXmlElement& root);
    virtual void write(TiXmlDocument& document, PresetValues& values);
    virtual void addRootAttributes(TiXmlElement& root) { }
    virtual PresetResult readCurrentLayout(const TiXmlElement& root);
    virtual void setParamValueText(const String& element, const String& param, const String& text);
    virtual void setFloatParamValue(const String& element, const String& param, float value);
    virtual void setBoolParamValue(const String& element, const String& param, bool value);
    virtual void setUnsignedParamValue(const String& element, const String& param, unsigned int value);
    virtual bool isParamVerbose(const String& element, const String& param) const { return false; }
    virtual PresetResult readParam(const TiXmlElement& category);
    virtual PresetExtraBytes* findOrAddExtraBytes(const String& category, const String& element);
    virtual void setExtraBytes(const String& element, const std::vector<std::uint8_t>& bytes);
    virtual bool isParamsVersionSupported(checked_value<std::uint32_t> version) const = 0;
    virtual bool isPluginVersionSupported(checked_value<std::uint32_t> version) const = 0;
    /// Only the product's own root is a preset of this product.
    virtual bool isPresetFileType(const String& rootName) const { return rootName == getRootElementName(); }
    virtual String getOlderLayoutRootName() const;
    virtual String translateMessage(const String& text) const { return text; }
    virtual Util::ConfigFile* getConfigFile() = 0;
    virtual void createOlderLayoutHandler();

    /// Gives the object its handler, verbose flag and the factory defaults; nothing without a binding.
    void prepare();
    PresetValues combineValues(const PresetValues& values, int mode) const;
    /// The file's values become the element parameters' current values; nothing without a binding.
    void captureCurrentValues();

    void touchLastUsed();
    void touchLastModified();
    std::uint32_t getLastUsed() const;
    std::uint32_t getLastModified() const;

    void setParamsVersion(std::uint32_t version) { paramsVersion_ = checked_value<std::uint32_t>(version); }
    checked_value<std::uint32_t> getParamsVersion() const { return paramsVersion_; }

    const String& getRootName() const { return rootName_; }
    const String& getPath() const { return path_; }
    const String& getName() const { return name_; }
    void setName(const String& name) { name_ = name; }
    const PresetValues& getValues() const { return values_; }
    PresetValues& getValues() { return values_; }
    /// A missing text reads as empty.
    String getMetadata(const String& key) const;
    void setMetadata(const String& key, const String& text) { metadata_[key] = text; }
    bool isVerbose() const { return verbose_; }
    void setVerbose(bool verbose) { verbose_ = verbose; }
    bool isInMemory() const { return inMemory_; }
    void setInMemory(bool inMemory) { inMemory_ = inMemory; }
    bool isLoaded() const { return loaded_; }
    bool isOlderLayout() const { return olderLayout_; }
    void setOlderLayout(bool olderLayout) { olderLayout_ = olderLayout; }
    bool isPrepared() const { return prepared_; }
    LegacyPresetFileHandlerBase* getOlderLayoutHandler() const { return handler_.get(); }

protected:
    PresetResult readSliders(const TiXmlElement& root);
    PresetResult readCheckBoxes(const TiXmlElement& root);
    PresetResult readCategories(const TiXmlElement& root);
    PresetResult readExtraBytes(const TiXmlElement& category);

private:
    void recordPath(const String& path);

    String rootName_;
    String path_;
    String name_;
    PresetValues values_;
    std::map<String, String> metadata_;
    bool verbose_ = false;
    bool inMemory_ = false;
    bool loaded_ = false;
    bool olderLayout_ = false;
    bool prepared_ = false;
    std::unique_ptr<LegacyPresetFileHandlerBase> handler_;
    checked_value<std::uint32_t> paramsVersion_;
};

} // namespace Preset
