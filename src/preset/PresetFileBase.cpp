/*
 * Keeps one preset in memory and converts it between an XML file and a PresetValues set. Reading
 * begins with default values, parses the file, checks its versions and root name, and then
 * overlays sliders, checkboxes and the categories with their parameters and extra bytes. Writing
 * leaves out parameters that equal their default, which works because reading starts from those
 * defaults. Both directions share values_ and the text attributes in metadata_, and prepare should
 * run first, since it sets up the handler, the verbose setting and the defaults.
 */
#include "preset/PresetFileBase.h"

#include "base/Base64.h"
#include "base/ConfigFile.h"
#include "base/File.h"
#include "base/Folder.h"
#include "base/HvTiXmlElement.h"
#include "base/Path.h"
#include "preset/LegacyPresetFileHandlerBase.h"
#include "preset/PresetDSPInterfaceBase.h"

#include <cmath>
#include <ctime>
#include <tinyxml.h>

namespace Preset {

namespace {

// Written into the declaration by write and required exactly by read, so changing it makes
// existing files unreadable.
constexpr const char* kXmlVersion = "1.0";
// Floats closer than this to their default are left out of the file. With a default of 0.5,
// 0.500004 is omitted and 0.5001 is written.
constexpr float kDefaultTolerance = 1e-05f;
// Valid slider scales run from 0 to 3; readSliders rejects the rest.
constexpr int kScaleTypes = 4;

String Attribute(const TiXmlElement& element, const char* name)
{
    return String(HvTiXmlElement::FindAttributeString(element, name));
}

/// The decimal integer at the start of the attribute, 0 when it is missing or does not begin with one.
int LeadingInteger(const TiXmlElement& element, const char* name)
{
    int value = 0;
    HvTiXmlElement::FindAttributeString(element, name, &value);
    return value;
}

// Missing or malformed text gives an invalid result that carries 0, so callers can tell it apart
// from a real 0.
checked_value<std::uint32_t> ReadUnsigned(const TiXmlElement& element, const char* name)
{
    checked_value<unsigned> value = Attribute(element, name).ToUInt(10);
    return value ? checked_value<std::uint32_t>(value.Value()) : checked_value<std::uint32_t>(0, false);
}

void SetText(TiXmlElement& element, const char* name, const String& text) { element.SetAttribute(name, text.c_str()); }

String FloatText(float value, int decimals) { return String::Number(double(value), decimals, 'f'); }

const TiXmlNode* FirstChildNamed(const TiXmlNode& parent, const char* name) { return parent.FirstChild(name); }

// The time is cut to 32 bits, matching the unsigned value that getLastUsed and getLastModified
// parse back.
String CurrentTimeText()
{
    return String::Number(static_cast<std::uint32_t>(static_cast<std::uint64_t>(std::time(nullptr))));
}

} // namespace

PresetFileBase::PresetFileBase() = default;
PresetFileBase::~PresetFileBase() = default;

// Does nothing without a DSP interface, and prepared_ then stays unset. A missing settings file
// only means that verbose output is off.
void PresetFileBase::prepare()
{
    if (getDSPInterface() == nullptr)
        return;
    createOlderLayoutHandler();
    Util::ConfigFile* settings = getConfigFile();
    verbose_ = settings != nullptr && settings->GetBool(String("VerbosePreset"), false);
    setDefaultValues();
    prepared_ = true;
}

void PresetFileBase::createOlderLayoutHandler() { handler_ = std::make_unique<LegacyPresetFileHandlerBase>(*this); }

String PresetFileBase::getOlderLayoutRootName() const { return handler_ ? handler_->getRootElementName() : String(""); }

// Replaces the whole set, including any sliders and checkboxes it held. Without an interface the
// old values stay.
void PresetFileBase::setDefaultValues()
{
    if (PresetDSPInterfaceBase* binding = getDSPInterface())
        values_ = binding->collectDefaultValues();
}

void PresetFileBase::captureCurrentValues()
{
    if (PresetDSPInterfaceBase* binding = getDSPInterface())
        values_ = binding->collectValues();
}

// Returns a copy of `values` with this preset's own values laid over it. If `values` has 0.5 for a
// parameter and this preset has 0.7 in an enabled category, the result is 0.7, unless the
// parameter in `values` is bound to a slider. Neither input is changed.
PresetValues PresetFileBase::combineValues(const PresetValues& values, int mode) const
{
    PresetValues combined(values);
    // getDSPInterface is not const, hence the cast; mergeValues itself is const and changes only
    // the copy.
    if (PresetDSPInterfaceBase* binding = const_cast<PresetFileBase*>(this)->getDSPInterface())
        binding->mergeValues(values_, combined, mode);
    return combined;
}

String PresetFileBase::getMetadata(const String& key) const
{
    auto found = metadata_.find(key);
    return found == metadata_.end() ? String("") : found->second;
}

// Times are kept as decimal text in the same map as the other root attributes, so write stores
// them with no special case.
void PresetFileBase::touchLastUsed() { metadata_[String(kLastUsed)] = CurrentTimeText(); }
void PresetFileBase::touchLastModified() { metadata_[String(kLastModified)] = CurrentTimeText(); }
// A missing or malformed time reads as 0, which callers cannot tell from a stored 0.
std::uint32_t PresetFileBase::getLastUsed() const { return getMetadata(String(kLastUsed)).ToUInt(10).ValueOr(0); }
std::uint32_t PresetFileBase::getLastModified() const
{
    return getMetadata(String(kLastModified)).ToUInt(10).ValueOr(0);
}

void PresetFileBase::recordPath(const String& path)
{
    path_ = path;
    name_ = Util::Path::FileNameWithoutExtension(path);
}

// Loads the file in stages and returns the first error. The path, name and reset values are
// already in place by then, so a failed read does not bring back the earlier content.
PresetResult PresetFileBase::read(const String& path)
{
    recordPath(path);
    touchLastUsed();

    // A file object may be read more than once (the hub re-reads files that changed on disk): start
    // from the factory defaults so that nothing of the earlier read survives, and every category is
    // looked for again.
    if (getDSPInterface() != nullptr) {
        setDefaultValues();
    } else {
        // Without an interface there are no defaults to rebuild from, so parameter records keep
        // their values. The lists must be emptied because the readers append to them, and the
        // flags go back to true because readCategories skips any category that an earlier file
        // switched off.
        values_.sliders.clear();
        values_.checkBoxes.clear();
        for (auto& [name, enabled] : values_.categories)
            enabled = true;
    }

    // Only a regular file is opened: a path to a named pipe or a device would block or never end.
    if (!Util::File::IsRegularFile(path))
        return Util::File::Error(0, "Not a regular file", path);
    Util::File::Result<std::vector<std::uint8_t>> bytes = Util::File::ReadFile(path);
    if (!bytes)
        return Util::File::Error(0, "Failed to open file", path);
    TiXmlDocument document;
    if (!HvTiXmlDocument::Parse(document, reinterpret_cast<const char*>(bytes.Value().data()), bytes.Value().size()))
        return Util::File::Error(0, document.ErrorDesc(), path);

    const TiXmlElement* root = document.RootElement();
    if (root == nullptr)
        return ParseError("Missing root element.");
    rootName_ = String(root->Value());

    // The declaration is a sibling of the root element, so the top-level nodes are searched for
    // it. A file without one fails the version check below.
    String xmlVersion("");
    for (const TiXmlNode* node = document.FirstChild(); node; node = node->NextSibling())
        if (const TiXmlDeclaration* declaration = node->ToDeclaration())
            xmlVersion = String(declaration->Version());

    paramsVersion_ = ReadUnsigned(*root, "PresetVer");
    const checked_value<std::uint32_t> pluginVersion = ReadUnsigned(*root, "PluginVer");

    if (xmlVersion != String(kXmlVersion))
        return ParseError("Invalid xml version, %1. Expected %2.").AddArg(xmlVersion).AddArg(kXmlVersion);

    // Only this branch can succeed. loaded_ is set after the whole content has been read, not once
    // the header fits.
    if (isCurrentLayout(*root)) {
        PresetResult result = readCurrentLayout(*root);
        if (result)
            loaded_ = true;
        return result;
    }

    if (handler_ && rootName_ != getOlderLayoutRootName())
        handler_->acceptsRootElementName(rootName_); // no older layout is read by this product

    // The checks of isCurrentLayout are repeated one at a time to find the message that names the
    // failing part: first the root name, then the plugin version, then the parameter version.
    if (!isPresetFileType(rootName_))
        return ParseError("Invalid preset file type, %1").AddArg(rootName_);
    if (!isPluginVersionSupported(pluginVersion))
        return ParseError("Invalid plugin version, %1").AddArg(pluginVersion.Value());
    if (!isParamsVersionSupported(paramsVersion_))
        return ParseError("Invalid params version, %1").AddArg(paramsVersion_.Value());
    return ParseError("Invalid preset file.");
}

// All three must hold: parameter version, plugin version and root name. The versions are passed on
// as checked values, so the virtual-style predicates also see whether the attribute was readable.
bool PresetFileBase::isCurrentLayout(const TiXmlElement& root)
{
    return isParamsVersionSupported(ReadUnsigned(root, "PresetVer"))
        && isPluginVersionSupported(ReadUnsigned(root, "PluginVer")) && isPresetFileType(String(root.Value()));
}

// The first section that fails ends the read, and what earlier sections stored in values_ remains
// there.
PresetResult PresetFileBase::readCurrentLayout(const TiXmlElement& root)
{
    // All four keys are overwritten, even when the file lacks the attribute, so no text from an
    // earlier read survives.
    for (const char* key : {kReadOnly, kComments, kLastUsed, kLastModified})
        metadata_[String(key)] = Attribute(root, key);
    if (PresetResult result = readSliders(root); !result)
        return result;
    if (PresetResult result = readCheckBoxes(root); !result)
        return result;
    return readCategories(root);
}

// A file without a Sliders section is valid and adds nothing. Each slider is appended only once
// all its fields have passed, but sliders before a bad one stay in the list.
PresetResult PresetFileBase::readSliders(const TiXmlElement& root)
{
    const TiXmlNode* node = FirstChildNamed(root, "Sliders");
    if (node == nullptr)
        return {};
    const TiXmlElement* sliders = node->ToElement();
    if (sliders == nullptr)
        return ParseError("Sliders was not a valid XML element.");
    for (const TiXmlNode* child = FirstChildNamed(*sliders, "Slider"); child;
         child = child->NextSiblingElement("Slider")) {
        const TiXmlElement* element = child->ToElement();
        if (element == nullptr)
            return ParseError("Slider was not a valid XML element.");
        PresetSlider slider;
        slider.Name = Attribute(*element, "Name");
        // A missing ID reads as 0 and passes; only a negative one is refused.
        slider.SliderID = LeadingInteger(*element, "SliderID");
        if (slider.SliderID < 0)
            return ParseError("Invalid slider ID.");
        slider.Scale = LeadingInteger(*element, "Scale");
        if (slider.Scale < 0 || slider.Scale >= kScaleTypes)
            return ParseError("Invalid scale type.");
        const std::pair<const char*, const char*> floats[] = {{"Min", "Invalid min."}, {"Max", "Invalid max."},
            {"Default", "Invalid default."}, {"Value", "Invalid value."}};
        // Same order as the table above, since one index picks the attribute, the error text and
        // the target. For example, i = 2 reads "Default" into slider.Default and reports "Invalid
        // default." on failure.
        float* targets[] = {&slider.Min, &slider.Max, &slider.Default, &slider.Value};
        for (int i = 0; i < 4; ++i) {
            checked_value<float> value = Attribute(*element, floats[i].first).ToFloat();
            if (!value)
                return ValueError(floats[i].second);
            *targets[i] = value.Value();
        }
        // Keeps the value as it was in the file beside the one that may change later.
        slider.ReadValue = slider.Value;
        slider.BiDirectional = LeadingInteger(*element, "BiDirectional") != 0;
        values_.sliders.push_back(slider);
    }
    return {};
}

PresetResult PresetFileBase::readCheckBoxes(const TiXmlElement& root)
{
    const TiXmlNode* node = FirstChildNamed(root, "CheckBoxes");
    if (node == nullptr)
        return {};
    const TiXmlElement* boxes = node->ToElement();
    if (boxes == nullptr)
        return ParseError("CheckBoxes was not a valid XML element.");
    for (const TiXmlNode* child = FirstChildNamed(*boxes, "CheckBox"); child;
         child = child->NextSiblingElement("CheckBox")) {
        const TiXmlElement* element = child->ToElement();
        if (element == nullptr)
            return ParseError("Checkbox was not a valid XML element.");
        PresetCheckBox box;
        box.Name = Attribute(*element, "Name");
        box.CheckboxID = LeadingInteger(*element, "CheckboxID");
        if (box.CheckboxID < 0)
            return ParseError("Invalid checkbox ID.");
        const String value = Attribute(*element, "Value");
        // Stricter than the numeric attributes: only "0" and "1" pass, so "true" or a missing
        // value fails the whole read.
        if (value != String("0") && value != String("1"))
            return ValueError("Invalid boolean value.");
        box.Value = box.ReadValue = value == String("1");
        values_.checkBoxes.push_back(box);
    }
    return {};
}

// Walks the categories already in values_ rather than those in the file, so an element with an
// unknown name is ignored.
PresetResult PresetFileBase::readCategories(const TiXmlElement& root)
{
    for (auto& [name, enabled] : values_.categories) {
        if (!enabled)
            continue;
        const TiXmlNode* node = FirstChildNamed(root, name.c_str());
        // An optional category that is absent keeps its flag on and the values the read began
        // with.
        if (node == nullptr) {
            if (isCategoryRequired(name))
                return ParseError("Missing category: %1").AddArg(name);
            continue;
        }
        const TiXmlElement* category = node->ToElement();
        if (category == nullptr)
            return ParseError("Category was not a valid XML element.");
        // Anything but "1" switches the category off. Its parameters and bytes are still read, so
        // a disabled category keeps its content.
        enabled = Attribute(*category, "Enabled") == String("1");
        if (PresetResult result = readParam(*category); !result)
            return result;
        if (PresetResult result = readExtraBytes(*category); !result)
            return result;
    }
    return {};
}

// Tolerant on purpose of content: a parameter that is unknown or has unusable text is skipped by
// setParamValueText, and the read goes on.
PresetResult PresetFileBase::readParam(const TiXmlElement& category)
{
    for (const TiXmlNode* child = FirstChildNamed(category, "Param"); child;
         child = child->NextSiblingElement("Param")) {
        const TiXmlElement* element = child->ToElement();
        if (element == nullptr)
            return ParseError("Parameter was not a valid XML element.");
        setParamValueText(
            Attribute(*element, "ElementID"), Attribute(*element, "ParamID"), Attribute(*element, "Value"));
    }
    return {};
}

// The category name comes from the enclosing element and is used only when a new entry has to be
// made; an existing entry keeps its own category.
PresetResult PresetFileBase::readExtraBytes(const TiXmlElement& category)
{
    const String categoryName(category.Value());
    for (const TiXmlNode* child = FirstChildNamed(category, "ExtraBytes"); child;
         child = child->NextSiblingElement("ExtraBytes")) {
        const TiXmlElement* element = child->ToElement();
        if (element == nullptr)
            return ParseError("Extra bytes was not a valid XML element.");
        PresetExtraBytes* entry = findOrAddExtraBytes(categoryName, Attribute(*element, "ElementID"));
        if (entry == nullptr)
            continue;
        // The entry may already hold default bytes, which the data from the file must replace
        // rather than extend.
        entry->bytes.clear();
        Util::Base64::Decode(Attribute(*element, "Data"), entry->bytes);
    }
    return {};
}

// The record's type decides how the text is parsed. Text that does not fit leaves the record as it
// was, which during a read with an interface means at its default.
void PresetFileBase::setParamValueText(const String& element, const String& param, const String& text)
{
    PresetParamValueVariant* record = values_.findParam(element, param);
    if (record == nullptr)
        return;
    switch (record->index()) {
    case 0:
        if (checked_value<float> value = text.ToFloat())
            std::get<0>(*record).setFromOutside(value.Value());
        break;
    case 1:
        // Without this test any other text, such as "true", would be stored as false.
        if (text == String("0") || text == String("1"))
            std::get<1>(*record).setFromOutside(text == String("1"));
        break;
    case 2:
        if (checked_value<unsigned> value = text.ToUInt(10))
            std::get<2>(*record).setFromOutside(value.Value());
        break;
    default:
        break;
    }
}

// This setter and the two after it ignore an unknown parameter or one of another type. No
// conversion takes place, so a float given for a bool parameter has no effect.
void PresetFileBase::setFloatParamValue(const String& element, const String& param, float value)
{
    if (PresetParamValueVariant* record = values_.findParam(element, param); record && record->index() == 0)
        std::get<0>(*record).setFromOutside(value);
}

void PresetFileBase::setBoolParamValue(const String& element, const String& param, bool value)
{
    if (PresetParamValueVariant* record = values_.findParam(element, param); record && record->index() == 1)
        std::get<1>(*record).setFromOutside(value);
}

void PresetFileBase::setUnsignedParamValue(const String& element, const String& param, unsigned int value)
{
    if (PresetParamValueVariant* record = values_.findParam(element, param); record && record->index() == 2)
        std::get<2>(*record).setFromOutside(value);
}

// Looks up by element name alone, so an element has at most one entry across all categories.
PresetExtraBytes* PresetFileBase::findOrAddExtraBytes(const String& category, const String& element)
{
    if (PresetExtraBytes* entry = values_.findExtraBytes(element))
        return entry;
    PresetExtraBytes entry;
    entry.category = category;
    return &values_.extraBytes.emplace(element, std::move(entry)).first->second;
}

// Changes existing entries only; an element without one is ignored, since there is no category to
// file it under.
void PresetFileBase::setExtraBytes(const String& element, const std::vector<std::uint8_t>& bytes)
{
    if (PresetExtraBytes* entry = values_.findExtraBytes(element))
        entry->bytes = bytes;
}

// Builds the whole tree into `document`, which should be empty. `values` is not const because
// out-of-range numbers are corrected in it as they are written.
void PresetFileBase::write(TiXmlDocument& document, PresetValues& values)
{
    document.LinkEndChild(new TiXmlDeclaration(kXmlVersion, "", "yes"));
    auto* root = new TiXmlElement(getRootElementName().c_str());
    // LinkEndChild hands the node to its parent, which deletes it later. That is why none of the
    // nodes created here is freed by hand.
    document.LinkEndChild(root);
    SetText(*root, "PresetVer", String::Number(getCurrentParamsVersion()));
    SetText(*root, "PluginVer", String::Number(getCurrentPluginVersion()));
    SetText(*root, "PluginBuild", String::Number(getCurrentPluginBuild()));
    addRootAttributes(*root);
    // Empty texts are left out; reading a missing attribute gives an empty text again.
    for (const char* key : {kReadOnly, kComments, kLastUsed, kLastModified}) {
        const String text = getMetadata(String(key));
        if (!text.IsEmpty())
            SetText(*root, key, text);
    }

    if (!values.sliders.empty()) {
        auto* sliders = new TiXmlElement("Sliders");
        root->LinkEndChild(sliders);
        for (const PresetSlider& slider : values.sliders) {
            auto* element = new TiXmlElement("Slider");
            sliders->LinkEndChild(element);
            SetText(*element, "Name", slider.Name);
            SetText(*element, "SliderID", String::Number(slider.SliderID));
            SetText(*element, "Min", FloatText(slider.Min, 6));
            SetText(*element, "Max", FloatText(slider.Max, 6));
            SetText(*element, "Default", FloatText(slider.Default, 6));
            SetText(*element, "Value", FloatText(slider.Value, 6));
            SetText(*element, "Scale", String::Number(slider.Scale));
            SetText(*element, "BiDirectional", String(slider.BiDirectional ? "1" : "0"));
        }
    }
    if (!values.checkBoxes.empty()) {
        auto* boxes = new TiXmlElement("CheckBoxes");
        root->LinkEndChild(boxes);
        for (const PresetCheckBox& box : values.checkBoxes) {
            auto* element = new TiXmlElement("CheckBox");
            boxes->LinkEndChild(element);
            SetText(*element, "Name", box.Name);
            SetText(*element, "CheckboxID", String::Number(box.CheckboxID));
            SetText(*element, "Value", String(box.Value ? "1" : "0"));
        }
    }

    // Finds the element of a category by name for the loops below. The pointers belong to the
    // document.
    std::map<String, TiXmlElement*> categories;
    // Each category gets an element even when it is disabled or ends up empty, because
    // readCategories reports a required one that is missing.
    for (const auto& [name, enabled] : values.categories) {
        auto* element = new TiXmlElement(name.c_str());
        root->LinkEndChild(element);
        SetText(*element, "Enabled", String(enabled ? "1" : "0"));
        categories[name] = element;
    }

    for (auto& [paramKey, record] : values.params) {
        const auto& key = paramKey; // a plain reference, which lambdas may capture
        auto found = categories.find(CategoryOf(record));
        // A record whose category is empty or has no element in the document has nowhere to go and
        // is not written.
        if (CategoryOf(record).IsEmpty() || found == categories.end())
            continue;
        TiXmlElement& category = *found->second;
        const bool verbose = verbose_ || isParamVerbose(key.element, key.param);
        std::visit(
            [&](auto& r) {
                using T = std::decay_t<decltype(*r.value)>;
                const T value = r.value.value_or(T{});
                // Records bound to a slider or checkbox are written even at their default, since
                // the binding is stored on the same element. Verbose output also writes
                // everything.
                if (!verbose && !r.sliderID && !r.checkboxID) {
                    // A parameter left out here returns as whatever default the element has at
                    // load time, so changing a default also changes what existing files load.
                    bool isDefault;
                    if constexpr (std::is_same_v<T, float>)
                        isDefault = std::fabs(value - r.handle.GetDefault()) < kDefaultTolerance;
                    else
                        isDefault = value == r.handle.GetDefault();
                    if (isDefault)
                        return;
                }
                auto* element = new TiXmlElement("Param");
                category.LinkEndChild(element);
                SetText(*element, "ElementID", key.element);
                SetText(*element, "ParamID", key.param);
                if constexpr (std::is_same_v<T, bool>) {
                    if (r.checkboxID) {
                        SetText(*element, "CheckboxID", String::Number(*r.checkboxID));
                        SetText(*element, "Invert", String(r.invert.value_or(false) ? "1" : "0"));
                    }
                    SetText(*element, "Value", String(value ? "1" : "0"));
                } else {
                    // Fetched only for floats and unsigned values; the bool branch above needs no
                    // range.
                    const auto range = r.handle.GetRange();
                    T stored = value;
                    if constexpr (std::is_same_v<T, float>) {
                        if (verbose) {
                            SetText(*element, "Units", r.handle.GetInfo().GetUnits());
                            SetText(*element, "Min", FloatText(range.min, 6));
                            SetText(*element, "Max", FloatText(range.max, 6));
                        }
                    } else if (verbose) {
                        SetText(*element, "Min", String::Number(range.min));
                        SetText(*element, "Max", String::Number(range.max));
                    }
                    // With a range of 0 to 10, a value of 12.5 is stored as 10 and one of -1 as 0.
                    // An empty range means no limit. The default test above has already used the
                    // value before this correction.
                    if (!range.IsEmpty() && (stored < range.min || stored > range.max)) {
                        stored = stored < range.min ? range.min : range.max;
                        // Puts the corrected value back into the set, so memory and file agree
                        // after a save.
                        r.value = stored;
                    }
                    if constexpr (std::is_same_v<T, float>) {
                        // Start, End and Scale fall back to 0 when the binding leaves them unset.
                        if (r.sliderID) {
                            SetText(*element, "SliderID", String::Number(*r.sliderID));
                            SetText(*element, "Start", FloatText(r.start.value_or(0.0f), 8));
                            SetText(*element, "End", FloatText(r.end.value_or(0.0f), 8));
                            SetText(*element, "Scale", String::Number(r.scale.value_or(0)));
                        }
                        SetText(*element, "Value", FloatText(stored, 8));
                    } else {
                        SetText(*element, "Value", String::Number(stored));
                    }
                }
            },
            record);
    }

    // Runs after the parameters, so the ExtraBytes elements follow the Param elements within a
    // category. The category's flag is not consulted, and bytes of a disabled category are written
    // too.
    for (const auto& [name, entry] : values.extraBytes) {
        auto found = categories.find(entry.category);
        if (entry.bytes.empty() || entry.category.IsEmpty() || found == categories.end())
            continue;
        auto* element = new TiXmlElement("ExtraBytes");
        found->second->LinkEndChild(element);
        SetText(*element, "ElementID", name);
        SetText(*element, "Data", Util::Base64::EncodeBytes(entry.bytes));
    }
}

// Takes over `values` as this preset's content and writes it to `path`. The content, path and name
// change before anything reaches the disk, so they keep the new state even if the save fails.
PresetResult PresetFileBase::save(const String& path, const PresetValues& values, bool stampModified)
{
    values_ = values;
    recordPath(path);
    // Must come before write, which copies the time from metadata_ into the root attributes.
    if (stampModified)
        touchLastModified();

    TiXmlDocument document;
    // Passes the member rather than the argument, so range corrections land in this object and the
    // caller's set stays untouched.
    write(document, values_);

    // The target folder has to exist before the file can be written into it. If it cannot be made,
    // its own error is returned and no file is written.
    Util::File::Result<bool> folder = Util::Folder::Create(Util::Path::Directory(path), true);
    if (!folder)
        return folder.GetError();

    // The text is built completely in memory first, so its full size is known when the file is
    // written.
    TiXmlPrinter printer;
    document.Accept(&printer);
    const std::string text = printer.Str();

    // The new preset is written beside the old one and only renamed over it once it is complete, so a
    // full disk or a crash never leaves a half-written preset where a good one was.
    const Util::File::Error failure(0, "Unable to save the file to %1", path);
    if (!Util::File::WriteReplacing(path, text.data(), static_cast<std::uint32_t>(text.size())))
        return PresetResult(Util::File::Error(failure).AddArg(path));
    // Reached only after the file is in place, so a failed save does not mark the preset as
    // loaded.
    loaded_ = true;
    return {};
}

} // namespace Preset
