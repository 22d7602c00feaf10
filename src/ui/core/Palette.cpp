/*
 * Keeps named colours, alphas, booleans and integers in separate maps, so one name can exist in
 * several of them at once. An invalid checked_value stands for absence in both directions: getters
 * return it for an unknown name, and setters given one remove the entry.
 */
#include "ui/core/Palette.h"

namespace UI {

namespace {

template <typename Result, typename Map> checked_value<Result> lookUp(const Map& map, const String& name)
{
    // Searching with find adds no entry for an unknown name, and a stored 0 or false stays
    // distinct from a missing one.
    const auto found = map.find(name);
    if (found == map.end())
        return {};
    return checked_value<Result>(static_cast<Result>(found->second), true);
}

// Names are added behind what the vector already holds, so successive list calls accumulate,
// duplicates included.
template <typename Map> void appendNames(const Map& map, std::vector<String>& names)
{
    for (const auto& entry : map)
        names.push_back(entry.first);
}

template <typename Map, typename T> void setOrRemove(Map& map, const String& name, const checked_value<T>& value)
{
    if (value.m_bValid)
        map[name] = value.m_val;
    else
        map.erase(name);
}

} // namespace

checked_value<unsigned> Palette::getColor(const String& name) const { return lookUp<unsigned>(colors, name); }

checked_value<unsigned char> Palette::getAlpha(const String& name) const { return lookUp<unsigned char>(alphas, name); }

void Palette::setBool(const String& name, checked_value<bool> value) { setOrRemove(bools, name, value); }

checked_value<bool> Palette::getBool(const String& name) const { return lookUp<bool>(bools, name); }

void Palette::setInt(const String& name, checked_value<int> value) { setOrRemove(ints, name, value); }

checked_value<int> Palette::getInt(const String& name) const { return lookUp<int>(ints, name); }

void Palette::listColorNames(std::vector<String>& names) const { appendNames(colors, names); }

void Palette::listAlphaNames(std::vector<String>& names) const { appendNames(alphas, names); }

void Palette::listBoolNames(std::vector<String>& names) const { appendNames(bools, names); }

void Palette::listIntNames(std::vector<String>& names) const { appendNames(ints, names); }

} // namespace UI
