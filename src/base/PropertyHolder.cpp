#include "base/PropertyHolder.h"

#include "base/PropertySerializer.h"

#include <algorithm>

namespace Util {

void PropertyHolder::PendingChange::Fire()
{
    if (m_signal == nullptr)
        return;
    SignalPointer* signal = std::exchange(m_signal, nullptr);
    ObtainSignal(*signal).emit();
}

PropertyHolder::PropertyHolder() = default;
PropertyHolder::~PropertyHolder() = default;

PropertyHolder::PropertyValue* PropertyHolder::AddPropertyValue(
    const String& name, checked_value<String> typeName, std::any initial)
{
    if (m_properties.count(name) != 0)
        return nullptr;
    PropertyValue& record = m_properties[name];
    record.typeName = std::move(typeName);
    record.specifiedValue = initial;
    record.value = std::move(initial);
    record.orderIndex = static_cast<int32_t>(m_properties.size());
    return &record;
}

PropertyHolder::PropertyValue* PropertyHolder::FindRecord(const String& name)
{
    const auto found = m_properties.find(name);
    return found == m_properties.end() ? nullptr : &found->second;
}

const PropertyHolder::PropertyValue* PropertyHolder::FindRecord(const String& name) const
{
    const auto found = m_properties.find(name);
    return found == m_properties.end() ? nullptr : &found->second;
}

PropertyHolder::SpecifiedResult PropertyHolder::AssignSpecified(PropertyValue& record, const std::any& value)
{
    if (value.type() != record.specifiedValue.type())
        return SpecifiedResult::TypeMismatch;
    record.specifiedValue = value;
    if (!record.followsSpecified)
        return SpecifiedResult::SpecifiedOnly;
    if (record.value.type() == value.type())
        record.value = value;
    return SpecifiedResult::ValueToo;
}

bool PropertyHolder::SetSpecifiedValue(PropertyValue& record, const std::any& value)
{
    if (AssignSpecified(record, value) != SpecifiedResult::ValueToo)
        return false;
    Emit(record.changeSignal);
    return true;
}

PropertyHolder::SignalPointer& PropertyHolder::GetPropertySignal(const String& name)
{
    PropertyValue* record = FindRecord(name);
    return record ? record->changeSignal : m_spareSignal;
}

PropertyHolder::ChangeSignal& PropertyHolder::ObtainSignal(SignalPointer& pointer)
{
    if (!pointer)
        pointer = std::make_unique<ChangeSignal>();
    return *pointer;
}

PropertyHolder::Entry* PropertyHolder::FindEntry(const String& name)
{
    const auto found = m_properties.find(name);
    return found == m_properties.end() ? nullptr : &*found;
}

const PropertyHolder::Entry* PropertyHolder::FindEntry(const String& name) const
{
    const auto found = m_properties.find(name);
    return found == m_properties.end() ? nullptr : &*found;
}

bool PropertyHolder::SetSpecified(const String& name, bool specified)
{
    PropertyValue* record = FindRecord(name);
    if (record == nullptr)
        return false;
    record->specified = specified;
    return true;
}

std::pair<std::shared_ptr<void>, bool> PropertyHolder::GetAttachment(const String& name) const
{
    const PropertyValue* record = FindRecord(name);
    if (record == nullptr)
        return {nullptr, true};
    return {record->attachment, record->attachmentFlag};
}

bool PropertyHolder::SetAttachment(const String& name, std::shared_ptr<void> attachment, bool flag)
{
    PropertyValue* record = FindRecord(name);
    if (record == nullptr)
        return false;
    record->attachment = std::move(attachment);
    record->attachmentFlag = flag;
    return true;
}

void PropertyHolder::SetStyleSheet(std::shared_ptr<StyleSheet> styleSheet)
{
    if (!m_styleSheet)
        m_styleSheet = std::move(styleSheet);
}

void PropertyHolder::AddStyleClass(const String& className)
{
    if (std::find(m_styleClasses.begin(), m_styleClasses.end(), className) != m_styleClasses.end())
        return;
    ApplyStyleClass(className);
    m_styleClasses.push_back(className);
}

void PropertyHolder::ApplyStyleClass(const String& className)
{
    if (!m_styleSheet)
        return;
    for (auto& [name, record] : m_properties) {
        const StyleSheet::Entry* styled = m_styleSheet->Find(className, name);
        if (styled == nullptr)
            continue;
        // A sheet that disagrees with a widget about a property's type is out of date with the code;
        // the rest of the class is left alone rather than half-trusted.
        if (styled->value.type() != record.value.type())
            return;
        if (AssignSpecified(record, styled->value) == SpecifiedResult::ValueToo)
            Emit(record.changeSignal);
    }
}

PropertyHolder::PendingChange PropertyHolder::DeserializeProperty(
    const PropertySerializer& serializer, const String& name, const String& typeName, const String& text)
{
    const std::any value = serializer.Deserialize(typeName, text);
    if (!value.has_value())
        return {};
    PropertyValue* record = FindRecord(name);
    if (record == nullptr || !record->typeName.m_bValid || !(record->typeName.m_val == typeName))
        return {};
    if (AssignSpecified(*record, value) == SpecifiedResult::TypeMismatch)
        return {};
    record->specified = true;
    return PendingChange(&record->changeSignal, record->orderIndex);
}

bool PropertyHolder::SerializeProperty(
    const PropertySerializer& serializer, const Entry& entry, String& name, String& typeName, String& text) const
{
    const PropertyValue& record = entry.second;
    const checked_value<String> written = serializer.Serialize(record.typeName.m_val, record.specifiedValue);
    if (!written.m_bValid)
        return false;
    name = entry.first;
    typeName = record.typeName.m_val;
    text = written.m_val;
    return record.specified;
}

bool PropertyHolder::SerializeProperties(
    const PropertySerializer& serializer, std::vector<SerializedProperty>& out) const
{
    for (const Entry& entry : m_properties) {
        if (!entry.second.specified)
            continue;
        SerializedProperty property;
        if (SerializeProperty(serializer, entry, property.name, property.typeName, property.text))
            out.push_back(std::move(property));
    }
    return true;
}

} // namespace Util
