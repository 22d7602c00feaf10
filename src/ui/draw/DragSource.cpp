/*
 * Holds what a drag offers, a picture with its offset and two maps of providers keyed by type
 * name, and answers lookups by type without running a provider.
 */
#include "ui/draw/DragSource.h"

DragSource::TextProvider DragSource::getTextProvider(const String& type) const
{
    // find, not operator[]: asking about a type must not offer it.
    const auto found = textProviders.find(type);
    return found == textProviders.end() ? TextProvider() : found->second;
}

DragSource::DataProvider DragSource::getDataProvider(const String& type) const
{
    const auto found = dataProviders.find(type);
    return found == dataProviders.end() ? DataProvider() : found->second;
}

std::set<String> DragSource::getTypes() const
{
    std::set<String> types;
    for (const auto& [type, provider] : textProviders)
        types.insert(type);
    for (const auto& [type, provider] : dataProviders)
        types.insert(type);
    return types;
}

void DragSource::setImage(std::shared_ptr<UI::DIBits> picture, UI::Point offset)
{
    image = std::move(picture);
    imageOffset = offset;
}

void DragSource::setTextProvider(const String& type, TextProvider provider)
{
    // An empty function assigned here still leaves the type in the map, so getTypes lists it
    // although the getter returns nothing callable.
    textProviders[type] = std::move(provider);
}

void DragSource::setDataProvider(const String& type, DataProvider provider)
{
    dataProviders[type] = std::move(provider);
}
