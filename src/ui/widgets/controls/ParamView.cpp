#include "ui/widgets/controls/ParamView.h"

#include "ui/core/Frame.h"
#include "ui/core/PropertyTypes.h"
#include "ui/core/Window.h"

#include <algorithm>
#include <any>
#include <cmath>
#include <typeinfo>

namespace UI {

namespace {

// The fallback parameters a view binds while nothing else is bound. They keep one value, start at zero
// and have no gesture behaviour of their own.

class DefaultFloatController final : public Controller::FloatParam {
public:
    void Set(const float& value) override
    {
        // The request is compared, not the clamped value: asking for 2 while 1 is stored stores 1 again
        // and still notifies, which tells the widget to redraw a value it may have shown wrongly.
        if (value == value_)
            return;
        value_ = value < kRange.min ? kRange.min : (value > kRange.max ? kRange.max : value);
        EmitValueChanged(value_);
    }
    float Get() const override { return value_; }
    value_range<float> GetRange() const override { return kRange; }
    float GetDefault() const override { return 0.0f; }
    String GetUnits() const override { return String(); }
    bool HasMinusInfinityFloor() const override { return false; }

private:
    static constexpr value_range<float> kRange{0.0f, 1.0f};
    float value_ = 0.0f;
};

class DefaultBoolController final : public Controller::BoolParam {
public:
    void Set(const bool& value) override
    {
        if (value == value_)
            return;
        value_ = value;
        EmitValueChanged(value_);
    }
    bool Get() const override { return value_; }
    bool GetDefault() const override { return false; }

private:
    bool value_ = false;
};

class DefaultEnumController final : public Controller::EnumParam {
public:
    // Unclamped on purpose: a widget without a real parameter may still show any index it is given.
    void Set(const unsigned int& value) override
    {
        if (value == value_)
            return;
        value_ = value;
        EmitValueChanged(value_);
    }
    unsigned int Get() const override { return value_; }
    value_range<unsigned int> GetRange() const override { return {0u, 0u}; }
    unsigned int GetDefault() const override { return 0u; }
    String GetValueName(unsigned int index) const override { return String::Number(index); }

private:
    unsigned int value_ = 0;
};

template <typename T> std::unique_ptr<typename ParamView<T>::Param> makeDefaultController();
template <> std::unique_ptr<Controller::FloatParam> makeDefaultController<float>()
{
    return std::make_unique<DefaultFloatController>();
}
template <> std::unique_ptr<Controller::BoolParam> makeDefaultController<bool>()
{
    return std::make_unique<DefaultBoolController>();
}
template <> std::unique_ptr<Controller::EnumParam> makeDefaultController<unsigned int>()
{
    return std::make_unique<DefaultEnumController>();
}

/// The key-path property's tag lives in the record's attachment as a String.
void tagProperty(Window& owner, const String& name, const char* typeName)
{
    if (owner.GetAttachment(name).first)
        return;
    owner.SetAttachment(name, std::make_shared<String>(typeName), true);
}

} // namespace

template <typename T>
ParamView<T>::ParamView(Window* owner, bool createProperty)
    : owner_(owner)
    , slotDelegate_(
          std::make_unique<param_view_detail::ParamViewSlotDelegate<T>>([this](T value) { valueChanged(value); }))
{
    if (createProperty)
        createControllerProperty(String());
    setControllerObject(nullptr);
}

template <typename T>
ParamView<T>::ParamView(Window* owner, Param* param)
    : owner_(owner)
    , slotDelegate_(
          std::make_unique<param_view_detail::ParamViewSlotDelegate<T>>([this](T value) { valueChanged(value); }))
{
    createControllerProperty(String());
    setControllerObject(param);
}

template <typename T> ParamView<T>::~ParamView()
{
    propertyPrefix_ = String();
    // The delegate goes first: nothing the steps below cause can reach the widget any more.
    slotDelegate_.reset();
    grabHandle_.reset();
    valueConnection_.Disconnect();
    ownedDefaultController_.reset();
}

template <typename T> String ParamView<T>::getControllerPropertyName() const
{
    return (hasPropertyPrefix_ ? propertyPrefix_ : String()) + kKeyPathPropertyName;
}

template <typename T> void ParamView<T>::createControllerProperty(const String& defaultKeyPath)
{
    if (owner_ == nullptr)
        return;
    const String name = getControllerPropertyName();
    if (owner_->GetValue<String>(name).m_bValid)
        return;
    if (owner_->AddStyledProperty<String>(name, PropertyType::kKeyPath, defaultKeyPath) == nullptr)
        return;
    tagProperty(*owner_, name, typeid(Param*).name());
    // Tied to the delegate rather than to the window: the view is torn down before the window it is mixed
    // into, and a key path set in between must not reach a half-destroyed view.
    Util::PropertyHolder::ObtainSignal(owner_->GetPropertySignal(name)).connect(slotDelegate_.get(), [this] {
        onKeyPathPropertyChanged();
    });
}

template <typename T> void ParamView<T>::onKeyPathPropertyChanged()
{
    const checked_value<String> path = owner_->GetValue<String>(getControllerPropertyName());
    bindKeyPath(path.m_bValid ? path.m_val : String());
}

template <typename T> void ParamView<T>::bindKeyPath(const String& keyPath)
{
    if (keyPath.IsEmpty() || owner_ == nullptr || owner_->getFrame() == nullptr)
        return;
    const std::any found = owner_->getFrame()->ValueForKeyPath(keyPath);
    // Exactly the interface pointer: a pointer to a derived class is refused like any other type.
    if (const auto* param = std::any_cast<Param*>(&found))
        setControllerObject(*param);
}

template <typename T> void ParamView<T>::setControllerObject(Param* param)
{
    valueConnection_.Disconnect();
    // Ends a gesture on the old parameter with its own Ungrab.
    grabHandle_.reset();
    if (param != nullptr) {
        controller_ = param;
        if (param != ownedDefaultController_.get())
            ownedDefaultController_.reset();
    } else {
        std::unique_ptr<Param> fresh = makeDefaultController<T>();
        controller_ = fresh.get();
        std::swap(ownedDefaultController_, fresh);
    }
    valueConnection_ = controller_->ValueChangedSignal().connect(
        slotDelegate_.get(), [delegate = slotDelegate_.get()](T value) { (*delegate)(value); });
    refreshFromController();
}

template <typename T> void ParamView<T>::setController(Param* param)
{
    setControllerObject(param);
    if (owner_ == nullptr)
        return;
    const String name = getControllerPropertyName();
    if (auto* entry = owner_->FindEntry(name)) {
        entry->second.followsSpecified = false;
        if (owner_->GetValue<String>(name).m_bValid)
            owner_->SetValue<String>(name, String());
    }
}

template <typename T> void ParamView<T>::setControllerPropertyPrefix(const String& prefix)
{
    propertyPrefix_ = prefix;
    hasPropertyPrefix_ = true;
    createControllerProperty(String());
}

template <typename T> void ParamView<T>::refreshFromController()
{
    controllerChanged();
    if (Param* param = getController())
        valueChanged(param->Get());
}

template <typename T> void ParamView<T>::grabParam()
{
    if (grabHandle_ && grabHandle_->IsActive())
        return;
    Param* param = getController();
    if (param == nullptr)
        return;
    auto handle = std::make_shared<Controller::GrabbedParamHandle<T>>(*param);
    std::swap(grabHandle_, handle);
    // `handle` now holds a handle whose parameter died, if any; it touches nothing when released.
}

template <typename T> void ParamView<T>::ungrabParam() { grabHandle_.reset(); }

template <typename T> void ParamView<T>::setParamValue(T value)
{
    if (Param* param = getController())
        Controller::SetWithGesture<T>(*param, value);
}

template <typename T>
checked_value<String> ParamView<T>::getKeyPathTypeTag(const Window& owner, const String& propertyName)
{
    const auto attachment = owner.GetAttachment(propertyName).first;
    if (!attachment)
        return {};
    return checked_value<String>(*static_cast<const String*>(attachment.get()), true);
}

template class ParamView<float>;
template class ParamView<bool>;
template class ParamView<unsigned int>;

float distance(const Point& a, const Point& b)
{
    const float dx = static_cast<float>(b.x - a.x);
    const float dy = static_cast<float>(b.y - a.y);
    return std::sqrt(dx * dx + dy * dy);
}

} // namespace UI
