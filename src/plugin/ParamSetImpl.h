#pragma once

#include "base/CheckedValue.h"
#include "base/String.h"
#include "dsp/framework/ElementParam.h"

#include <cstdint>
#include <span>
#include <vector>

namespace DSP {

class DSPSetImpl;
class Element;

/// One host-visible parameter: its name, its kind (0 float, 1 bool, 2 enum, the index of the handle's
/// alternative) and the handle, which keeps its element alive.
struct ParamSetEntry {
    String name;
    std::uint32_t kind = 0;
    ElementParamHandle handle;
};

/// The list of element parameters the host sees, in automation order: an entry's position is its
/// automation index.
class ParamSetBase {
public:
    using Entries = std::vector<ParamSetEntry>;

    virtual ~ParamSetBase() = default;
    /// The automatable parameters in host order.
    virtual const Entries& GetAutomatableParams() const = 0;
    virtual Entries& GetAutomatableParams() = 0;
    /// The automation index of the element's parameter; invalid (0) when it is not listed.
    virtual checked_value<unsigned int> findParam(const Element* element, const String& paramName) const = 0;
    virtual void clear() = 0;
};

/// The instance's automatable list, built at every audio configuration from a parameter list resource:
/// either three tab-separated columns (host name, element name, parameter name) or the seven-column
/// full parameter info (element, parameter, type, serialization kind, automation order, host name,
/// preset category), which also sets each listed parameter's serialization kind.
///
/// Built on the UI side with both instance sections held; read under the lock of either context.
class ParamSetImpl : public ParamSetBase {
public:
    struct Record {
        String hostName;
        String elementName;
        String paramName;
    };

    ParamSetImpl() = default;
    ~ParamSetImpl() override;

    const Entries& GetAutomatableParams() const override { return entries_; }
    Entries& GetAutomatableParams() override { return entries_; }
    checked_value<unsigned int> findParam(const Element* element, const String& paramName) const override;
    void clear() override;

    /// Appends the entries of a list resource.
    void loadParamList(DSPSetImpl& set, std::span<const std::uint8_t> bytes);
    /// Replaces the list with the entries of a full parameter info resource.
    void loadFullParamInfo(DSPSetImpl& set, std::span<const std::uint8_t> bytes);

    /// The records of either layout; malformed data gives none. The seven-column layout also sets the
    /// serialization kinds of the parameters it names.
    static std::vector<Record> readParamList(DSPSetImpl& set, std::span<const std::uint8_t> bytes);
    /// Appends one entry per record that names an existing parameter.
    void build(DSPSetImpl& set, const std::vector<Record>& records);

    /// Why records were skipped by the last `build`, for developers.
    const std::vector<String>& getDiagnostics() const { return diagnostics_; }

private:
    Entries entries_;
    std::vector<String> diagnostics_;
};

/// The three-column list of every saved parameter of the set, for "DSP/AutomatableParamList.txt".
std::vector<std::uint8_t> DumpParamList(DSPSetImpl& set);

} // namespace DSP
