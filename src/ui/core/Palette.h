#pragma once

#include "base/CheckedValue.h"
#include "base/String.h"

#include <cstdint>
#include <map>
#include <vector>

namespace UI {

/// The editor's table of named look values (colours 0xAARRGGBB, alpha values, switches and integers)
/// that widgets look up by name rather than hard-coding them. The base palette is empty; the product's
/// palette fills it in `populate`. Defaults and later overrides share one entry per name and kind. Names
/// are exact and each kind has its own names. Main thread only; nothing is locked.
class Palette {
public:
    Palette() = default;
    virtual ~Palette() = default;
    Palette(const Palette&) = delete;
    Palette& operator=(const Palette&) = delete;

    /// Writes the palette's own entries; the base palette has none.
    virtual void populate() { }
    bool isPopulated() const noexcept { return populated; }

    void setColor(const String& name, std::uint32_t color) { colors[name] = color; }
    checked_value<unsigned> getColor(const String& name) const;
    void setAlpha(const String& name, std::uint8_t alpha) { alphas[name] = alpha; }
    checked_value<unsigned char> getAlpha(const String& name) const;
    /// An unset value removes the name.
    void setBool(const String& name, checked_value<bool> value);
    checked_value<bool> getBool(const String& name) const;
    /// An unset value removes the name.
    void setInt(const String& name, checked_value<int> value);
    checked_value<int> getInt(const String& name) const;

    /// Each appends the names of its kind in byte order.
    void listColorNames(std::vector<String>& names) const;
    void listAlphaNames(std::vector<String>& names) const;
    void listBoolNames(std::vector<String>& names) const;
    void listIntNames(std::vector<String>& names) const;

protected:
    std::map<String, std::uint32_t> colors;
    std::map<String, std::uint8_t> alphas;
    std::map<String, bool> bools;
    std::map<String, std::int32_t> ints;
    /// Set by a subclass's `populate` once it has written its entries.
    bool populated = false;
};

} // namespace UI
