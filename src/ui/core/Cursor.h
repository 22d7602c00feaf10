#pragma once

#include "base/String.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace UI {

/// A picture the window system layer built for a custom cursor; shared by every cursor value of its kind.
class CustomCursorResource;

/// A mouse cursor as a value: a type code with an overlay mode (0 none, 1 plus, 2 minus), resolved on
/// construction to one of the window system's standard shapes or to a shared custom picture. A type that
/// can be shown neither way becomes the arrow (type 0). The default value is the arrow. `set` makes it
/// the current cursor through the platform's applier (none is installed without a display); the current
/// cursor is remembered so repeated requests cost nothing. Main thread only.
class Cursor {
public:
    enum class Type : std::int32_t {
        Arrow = 0,
        ArrowAlt = 1, ///< an arrow that compares unequal to the plain one
        PointingHand = 2,
        OpenHand = 3,
        ClosedHand = 4,
        ResizeUpDown = 5,
        Grabbing = 6, ///< the closed hand, for a drag under way
        ResizeLeftRight = 7,
        Empty = 8, ///< nothing visible
        IBeam = 9,
        IBeamVertical = 10,
        Crosshair = 11,
        ZoomIn = 12,
        ZoomOut = 13,
        TextInsert = 14,
        SpanBar = 15,
        ThinCross = 16,
        OpenHandPicture = 17,
        ClosedHandAlt = 18,
        Lasso = 19,
        Pencil = 20,
        Named = 21, ///< a custom cursor identified by its name; nothing shows one yet
    };
    static constexpr std::int32_t kLastTypeCode = 21;

    /// How a cursor type is shown before the window system is asked: its standard shape, and the custom
    /// picture used when there is none or the window system lacks it.
    enum class StandardShape : std::int32_t {
        None = -1,
        Arrow,
        PointingHand,
        OpenHand,
        ClosedHand,
        ResizeUpDown,
        ResizeLeftRight,
        IBeam,
        IBeamVertical,
        Crosshair,
    };

    Cursor() = default;
    explicit Cursor(Type type, std::int32_t mode = 0)
        : Cursor(static_cast<std::int32_t>(type), mode)
    {
    }
    /// Resolves a type code (see `Type`) and mode.
    Cursor(std::int32_t typeCode, std::int32_t mode);
    /// A named custom cursor; it shows the arrow.
    explicit Cursor(String name, std::int32_t mode = 0)
        : type_(Type::Named)
        , mode_(mode)
        , name_(std::move(name))
    {
    }

    Type getType() const { return type_; }
    std::int32_t getMode() const { return mode_; }
    const String& getName() const { return name_; }
    bool isArrow() const { return type_ == Type::Arrow; }
    StandardShape getStandardShape() const { return standard_; }
    const std::shared_ptr<CustomCursorResource>& getResource() const { return resource_; }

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

    /// The window system layer's half of construction: given the type and mode, it sets the standard
    /// shape or the custom resource, or returns false when neither can show the cursor. Without a
    /// resolver a type keeps its standard shape and a type that needs a picture becomes the arrow.
    using Resolver = std::function<bool(std::int32_t typeCode, std::int32_t mode, StandardShape& standard,
        std::shared_ptr<CustomCursorResource>& resource)>;
    static void setResolver(Resolver resolver);
    /// The standard shape of a type code; `None` for types drawn by us and codes out of range.
    static StandardShape standardShapeOf(std::int32_t typeCode);

private:
    Type type_ = Type::Arrow;
    std::int32_t mode_ = 0;
    String name_;
    StandardShape standard_ = StandardShape::Arrow;
    std::shared_ptr<CustomCursorResource> resource_;
};

} // namespace UI
