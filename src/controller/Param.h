#pragma once

#include "base/DestructorObserver.h"
#include "base/Object.h"
#include "base/Signal.h"
#include "base/String.h"
#include "controller/ValueRange.h"

namespace Controller {

/// One typed, adjustable value as the editor, the settings and the DSP elements see it: current value,
/// change notification and gestures. A gesture (`Grab` ... `Ungrab`) brackets a user's edit so that the owner
/// of the value can report its begin and end to the host. UI thread only.
template <typename T> class Param : public Object, public DestructorObserver {
public:
    using ValueType = T;

    Param()
        : Object("Param")
    {
    }
    ~Param() override = default;

    virtual void Set(const T& value) = 0;
    virtual T Get() const = 0;
    /// A gesture begins; plain parameters need to do nothing about it.
    virtual void Grab() { }
    virtual void Ungrab() { }

    /// Emitted with the new value after the stored value changed.
    Signal<T>& ValueChangedSignal() { return valueChanged_; }

    /// True while a gesture is open on this parameter.
    bool IsGrabbed() const { return grabbed_; }
    void SetGrabbed(bool grabbed) { grabbed_ = grabbed; }

protected:
    void EmitValueChanged(T value) { valueChanged_.emit(value); }

private:
    Signal<T> valueChanged_;
    bool grabbed_ = false;
};

/// A parameter with a range and a default of its own.
template <typename T> class SingleParam : public Param<T> {
public:
    virtual value_range<T> GetRange() const = 0;
    virtual T GetDefault() const = 0;

    /// Emitted with the new range after the range changed.
    Signal<value_range<T>>& RangeChangedSignal() { return rangeChanged_; }

protected:
    void EmitRangeChanged(value_range<T> range) { rangeChanged_.emit(range); }

private:
    Signal<value_range<T>> rangeChanged_;
};

/// A switch. Its range is always {false, true}.
class BoolParam : public SingleParam<bool> {
public:
    value_range<bool> GetRange() const override { return {false, true}; }
};

/// A choice: an index into a list of named values.
class EnumParam : public SingleParam<unsigned int> {
public:
    /// The display name of a choice; the null String for an index without a name.
    virtual String GetValueName(unsigned int index) const = 0;
};

/// A continuous value.
class FloatParam : public SingleParam<float> {
public:
    /// Units for displaying values ("Hz", "%", "ms"); empty when none.
    virtual String GetUnits() const = 0;
    /// True when the range's minimum stands for minus infinity (readouts show "-Inf" there).
    virtual bool HasMinusInfinityFloor() const = 0;
};

/// Writes `value` inside a gesture: a plain `Set` when one is open already, otherwise a complete
/// grab, set, ungrab, so the value's owner always reports a whole edit to the host.
template <typename T> void SetWithGesture(Param<T>& param, const T& value)
{
    if (param.IsGrabbed()) {
        param.Set(value);
        return;
    }
    param.SetGrabbed(true);
    param.Grab();
    param.Set(value);
    param.Ungrab();
    param.SetGrabbed(false);
}

} // namespace Controller
