#pragma once

#include "base/CheckedValue.h"
#include "base/Signal.h"
#include "base/String.h"
#include "base/StyleSheet.h"

#include <any>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Util {

class PropertySerializer;

/// Gives an object a table of named, typed properties: each keeps its current value, the value a style
/// sheet or layout text specified, and a change signal. Windows and widgets derive from it; they
/// register properties with style-sheet defaults, layout files set them from text, and the layout
/// designer writes the specified ones back. UI thread only; signals are emitted on the calling thread.
class PropertyHolder {
public:
    using ChangeSignal = Signal<>;
    /// Change signals are made on first request, so untouched properties cost no signal.
    using SignalPointer = std::unique_ptr<ChangeSignal>;

    struct PropertyValue {
        checked_value<String> typeName; // the text-form type name; invalid when the property has none
        std::any value; // what the owner reads
        std::any specifiedValue; // what a style sheet or layout text last gave
        bool followsSpecified = true; // while set, every specified value is also taken as the value
        bool specified = false; // set from a layout text, so written back by the designer
        SignalPointer changeSignal;
        std::shared_ptr<void> attachment; // the UI core's; stored, never interpreted
        bool attachmentFlag = false;
        int32_t orderIndex = 0; // registration order, 1 for the first; orders deferred notifications
    };
    using Table = std::unordered_map<String, PropertyValue>;
    using Entry = Table::value_type;

    /// A change notification held back until a whole layout element is set, so that properties notify
    /// in registration order. Firing it twice notifies once.
    class PendingChange {
    public:
        PendingChange() = default;
        PendingChange(SignalPointer* signal, int32_t orderIndex)
            : m_signal(signal)
            , m_orderIndex(orderIndex)
        {
        }
        PendingChange(PendingChange&& other) noexcept
            : m_signal(std::exchange(other.m_signal, nullptr))
            , m_orderIndex(other.m_orderIndex)
        {
        }
        PendingChange& operator=(PendingChange&& other) noexcept
        {
            m_signal = std::exchange(other.m_signal, nullptr);
            m_orderIndex = other.m_orderIndex;
            return *this;
        }
        PendingChange(const PendingChange&) = delete;
        PendingChange& operator=(const PendingChange&) = delete;

        bool IsValid() const noexcept { return m_orderIndex != -1; }
        int32_t GetOrderIndex() const noexcept { return m_orderIndex; }
        bool operator<(const PendingChange& other) const noexcept { return m_orderIndex < other.m_orderIndex; }
        void Swap(PendingChange& other) noexcept
        {
            std::swap(m_signal, other.m_signal);
            std::swap(m_orderIndex, other.m_orderIndex);
        }
        friend void swap(PendingChange& a, PendingChange& b) noexcept { a.Swap(b); }
        /// Emits the property's change signal (making it if needed) once.
        void Fire();

    private:
        SignalPointer* m_signal = nullptr;
        int32_t m_orderIndex = -1;
    };

    /// One property as the layout designer writes it.
    struct SerializedProperty {
        String name;
        String typeName;
        String text;
    };

    PropertyHolder();
    ~PropertyHolder();
    PropertyHolder(const PropertyHolder&) = delete;
    PropertyHolder& operator=(const PropertyHolder&) = delete;

    /// Registers a property with `defaultValue` as value and specified value. None, with the existing
    /// property untouched, when the name is taken. Pass an invalid type name for a property that layout
    /// texts may not set.
    template <typename T>
    PropertyValue* AddProperty(const String& name, checked_value<String> typeName, const T& defaultValue)
    {
        return AddPropertyValue(name, std::move(typeName), std::any(Stored<T>(defaultValue)));
    }
    template <typename T> PropertyValue* AddProperty(const String& name, const String& typeName, const T& defaultValue)
    {
        return AddProperty(name, checked_value<String>(typeName, true), defaultValue);
    }

    /// Like `AddProperty`, but the style sheet's value for the most recently applied style class that
    /// gives one of type T wins over `defaultValue`.
    template <typename T>
    PropertyValue* AddStyledProperty(const String& name, checked_value<String> typeName, const T& defaultValue)
    {
        using V = Stored<T>;
        V initial(defaultValue);
        if (m_styleSheet) {
            for (auto styleClass = m_styleClasses.rbegin(); styleClass != m_styleClasses.rend(); ++styleClass) {
                const checked_value<V> styled = m_styleSheet->GetProperty<V>(*styleClass, name);
                if (styled.m_bValid) {
                    initial = styled.m_val;
                    break;
                }
            }
        }
        return AddPropertyValue(name, std::move(typeName), std::any(std::move(initial)));
    }
    template <typename T>
    PropertyValue* AddStyledProperty(const String& name, const String& typeName, const T& defaultValue)
    {
        return AddStyledProperty(name, checked_value<String>(typeName, true), defaultValue);
    }

    /// The current value when the property exists and holds a T.
    template <typename T> checked_value<T> GetValue(const String& name) const
    {
        const PropertyValue* record = FindRecord(name);
        const T* value = record ? std::any_cast<T>(&record->value) : nullptr;
        return value ? checked_value<T>(*value, true) : checked_value<T>();
    }

    /// Sets the current value and always emits the change signal, even for an equal value. From now on
    /// style sheets and layout texts change only the specified value. False (and no signal) for an
    /// unknown name or a value of another type; the property stops following its specified value all
    /// the same.
    template <typename T> bool SetValue(const String& name, const T& value)
    {
        PropertyValue* record = FindRecord(name);
        if (record == nullptr)
            return false;
        record->followsSpecified = false;
        using V = Stored<T>;
        V* held = std::any_cast<V>(&record->value);
        if (held == nullptr)
            return false;
        *held = V(value);
        Emit(record->changeSignal);
        return true;
    }

    /// Gives the record a specified value (of the specified value's type); when that also became the
    /// value, emits the change signal and returns true.
    bool SetSpecifiedValue(PropertyValue& record, const std::any& value);

    /// The owning pointer of the property's change signal; for an unknown name, that of the holder's
    /// spare signal, which no property ever emits. Connect through `ObtainSignal`.
    SignalPointer& GetPropertySignal(const String& name);
    SignalPointer& GetPropertySignal(PropertyValue& record) { return record.changeSignal; }
    /// The signal behind an owning pointer, made on first request.
    static ChangeSignal& ObtainSignal(SignalPointer& pointer);

    Entry* FindEntry(const String& name);
    const Entry* FindEntry(const String& name) const;
    /// Marks a property as set from text (or not); false for an unknown name.
    bool SetSpecified(const String& name, bool specified);
    /// The UI core's attachment and flag; a null pointer and true for an unknown name.
    std::pair<std::shared_ptr<void>, bool> GetAttachment(const String& name) const;
    bool SetAttachment(const String& name, std::shared_ptr<void> attachment, bool flag);

    /// Takes the style sheet only when the holder has none yet.
    void SetStyleSheet(std::shared_ptr<StyleSheet> styleSheet);
    const std::shared_ptr<StyleSheet>& GetStyleSheet() const noexcept { return m_styleSheet; }
    /// Applies a style class once (later classes override earlier ones) and remembers it.
    void AddStyleClass(const String& className);
    const std::vector<String>& GetStyleClasses() const noexcept { return m_styleClasses; }

    /// Sets a property's specified value from a layout text without notifying yet. Invalid when the text
    /// does not convert, the property is unknown, its type name is missing or differs, or the value's
    /// type does not fit.
    PendingChange DeserializeProperty(
        const PropertySerializer& serializer, const String& name, const String& typeName, const String& text);
    /// The text of the entry's specified value. False, with the outputs untouched, when it cannot be
    /// written; otherwise the outputs are filled and the result is whether the property was set from text.
    bool SerializeProperty(
        const PropertySerializer& serializer, const Entry& entry, String& name, String& typeName, String& text) const;
    /// Appends every property set from text that can be written. Always true.
    bool SerializeProperties(const PropertySerializer& serializer, std::vector<SerializedProperty>& out) const;

    const Table& GetProperties() const noexcept { return m_properties; }

private:
    // Text literals are kept as String, so `AddProperty("Title", "String", "Untitled")` reads back as a String.
    template <typename T> using Stored = std::conditional_t<std::is_convertible_v<const T&, const char*>, String, T>;

    enum class SpecifiedResult { TypeMismatch, SpecifiedOnly, ValueToo };

    PropertyValue* AddPropertyValue(const String& name, checked_value<String> typeName, std::any initial);
    PropertyValue* FindRecord(const String& name);
    const PropertyValue* FindRecord(const String& name) const;
    void ApplyStyleClass(const String& className);
    static SpecifiedResult AssignSpecified(PropertyValue& record, const std::any& value);
    static void Emit(SignalPointer& pointer) { ObtainSignal(pointer).emit(); }

    Table m_properties;
    SignalPointer m_spareSignal;
    std::shared_ptr<StyleSheet> m_styleSheet;
    std::vector<String> m_styleClasses;
};

} // namespace Util
