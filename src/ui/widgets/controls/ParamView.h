#pragma once

#include "base/CheckedValue.h"
#include "base/Signal.h"
#include "base/String.h"
#include "base/Trackable.h"
#include "controller/GrabbedParamHandle.h"
#include "controller/Param.h"
#include "ui/draw/Geometry.h"

#include <functional>
#include <memory>

namespace UI {

class Window;

namespace param_view_detail {

/// The parameter interface a view of each value type binds to.
template <typename T> struct ParamOf;
template <> struct ParamOf<float> {
    using Type = Controller::FloatParam;
};
template <> struct ParamOf<bool> {
    using Type = Controller::BoolParam;
};
template <> struct ParamOf<unsigned int> {
    using Type = Controller::EnumParam;
};

/// Carries the bound parameter's value changes to the view. Connections end when it is deleted, so a
/// view that is half torn down never hears its parameter again.
template <typename T> class ParamViewSlotDelegate : public Trackable {
public:
    explicit ParamViewSlotDelegate(std::function<void(T)> deliver)
        : deliver_(std::move(deliver))
    {
    }
    void operator()(T value) const { deliver_(value); }

private:
    std::function<void(T)> deliver_;
};

} // namespace param_view_detail

/// Binds a widget to one parameter (float, bool or enumerated) and carries the gesture protocol. The widget
/// derives from a window class and from this view, and passes itself as the owner. The view gives the owner
/// the "Controller Key Path" property: setting it binds the parameter the frame finds at that path. With
/// nothing bound the view owns a fallback parameter, so a widget always has something to read and write.
/// The widget's `valueChanged` hears every change of the bound parameter, also its own, synchronously.
/// The view's constructor cannot reach the widget's overrides, so a widget calls `refreshFromController`
/// at the end of its own constructor. UI thread only, inside the UI code token.
template <typename T> class ParamView {
public:
    using Param = typename param_view_detail::ParamOf<T>::Type;

    static inline const String kKeyPathPropertyName{"Controller Key Path"};

    /// Binds a fresh fallback parameter; makes the key-path property when asked.
    ParamView(Window* owner, bool createProperty);
    /// Binds `param` (a fallback when null) and always makes the key-path property.
    ParamView(Window* owner, Param* param);
    virtual ~ParamView();
    ParamView(const ParamView&) = delete;
    ParamView& operator=(const ParamView&) = delete;

    /// Binds the parameter the owner's frame finds at the path. An empty path, a path that finds nothing
    /// and a path to a parameter of another type leave the binding as it is.
    virtual void bindKeyPath(const String& keyPath);
    /// Binds an object directly and empties the key-path property, so layouts show no path for it.
    virtual void setController(Param* param);
    virtual Param* getController() { return controller_; }
    virtual const Param* getController() const { return controller_; }
    /// Moves the key-path property to `prefix` + "Controller Key Path".
    virtual void setControllerPropertyPrefix(const String& prefix);
    /// After every binding, before `valueChanged`.
    virtual void controllerChanged() { }
    virtual void valueChanged(T value) { }

    /// Makes the key-path property unless the owner has it already.
    void createControllerProperty(const String& defaultKeyPath);
    /// The binding step behind everything else; null binds a new fallback. Ends a gesture in progress.
    void setControllerObject(Param* param);
    /// `controllerChanged`, then `valueChanged` with the current value.
    void refreshFromController();

    /// Begins a gesture. A gesture already open stays open under its first grab, so the parameter sees
    /// Grab and Ungrab strictly alternate even when a key arrives in the middle of a drag.
    void grabParam();
    /// Ends the gesture; nothing when none is open.
    void ungrabParam();
    bool isParamGrabbed() const { return grabHandle_ != nullptr; }

    /// A change outside any gesture: inside one it is a plain Set, otherwise a whole grab, set and ungrab.
    void setParamValue(T value);

    /// The name of the key-path property, with its prefix.
    String getControllerPropertyName() const;
    bool ownsDefaultController() const { return ownedDefaultController_ != nullptr; }
    Window* getOwnerWindow() const { return owner_; }

    /// The parameter type a key-path property must name, as its run-time type name; unset when the
    /// property has no tag.
    static checked_value<String> getKeyPathTypeTag(const Window& owner, const String& propertyName);

private:
    void onKeyPathPropertyChanged();

    Window* owner_ = nullptr;
    Param* controller_ = nullptr;
    std::unique_ptr<Param> ownedDefaultController_;
    Connection valueConnection_;
    std::shared_ptr<Controller::GrabbedParamHandle<T>> grabHandle_;
    std::unique_ptr<param_view_detail::ParamViewSlotDelegate<T>> slotDelegate_;
    String propertyPrefix_;
    bool hasPropertyPrefix_ = false;
};

extern template class ParamView<float>;
extern template class ParamView<bool>;
extern template class ParamView<unsigned int>;

using FloatParamView = ParamView<float>;
using BoolParamView = ParamView<bool>;
using EnumParamView = ParamView<unsigned int>;

/// Euclidean distance between two points, for telling a click from the start of a drag.
float distance(const Point& a, const Point& b);

} // namespace UI
