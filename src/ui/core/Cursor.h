#pragma once

#include "base/String.h"

#include <cstdint>
#include <functional>

namespace UI {

/// A mouse cursor as a value: a standard shape, or a named custom one. The default value is the arrow.
/// `set` makes it the current cursor through the platform's applier (none is installed without a
/// display); the current cursor is remembered so repeated requests cost nothing. Main thread only.
class Cursor {
public:
    enum class Type : std::int32_t {
        Arrow = 0,
        IBeam,
        Crosshair,
        PointingHand,
        OpenHand,
        ClosedHand,
        ResizeLeftRight,
        ResizeUpDown,
        NotAllowed,
        Named ///< a custom cursor identified by its name
    };

    Cursor() = default;
    explicit Cursor(Type type, std::int32_t mode = 0) : type_(type), mode_(mode) {}
    /// A named custom cursor.
    explicit Cursor(String name, std::int32_t mode = 0) : type_(Type::Named), mode_(mode), name_(std::move(name)) {}

    Type getType() const { return type_; }
    std::int32_t getMode() const { return mode_; }
    const String& getName() const { return name_; }
    bool isArrow() const { return type_ == Type::Arrow; }

    /// Type and mode, and the name for the named type.
    friend bool operator==(const Cursor& a, const Cursor& b)
    {
        return a.type_ == b.type_ && a.mode_ == b.mode_ && (a.type_ != Type::Named || a.name_ == b.name_);
    }
    friend bool operator!=(const Cursor& a, const Cursor& b) { return !(a == b); }

    /// Makes this cursor current unless it already is.
    void set() const;
    /// Makes the arrow current unless it already is.
    static void setArrow();

    /// The cursor last made current.
    static const Cursor& current();
    /// The platform's way of showing a cursor; an empty function only records it.
    static void setApplier(std::function<void(const Cursor&)> applier);

private:
    Type type_ = Type::Arrow;
    std::int32_t mode_ = 0;
    String name_;
};

} // namespace UI
