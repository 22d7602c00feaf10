#include "ui/product/EnabledController.h"

#include "controller/Param.h"
#include "ui/core/Frame.h"
#include "ui/core/PropertyTypes.h"
#include "ui/core/Window.h"

#include <any>

namespace UI {

EnabledController::EnabledController(Window* window)
    : window_(window)
{
    if (window_ == nullptr)
        return;
    for (const String* name : {&kEnabledProperty, &kDisabledProperty}) {
        window_->AddStyledProperty<String>(*name, PropertyType::kKeyPath, String());
        const bool enabled = name == &kEnabledProperty;
        Util::PropertyHolder::ObtainSignal(window_->GetPropertySignal(*name)).connect(this, [this, enabled] {
            if (enabled)
                rebind(kEnabledProperty, enabledBinding_, enabledParam_);
            else
                rebind(kDisabledProperty, disabledBinding_, disabledParam_);
        });
    }
}

EnabledController::~EnabledController() = default;

void EnabledController::rebind(const String& propertyName, Binding& binding, Controller::BoolParam*& field)
{
    const checked_value<String> path = window_->GetValue<String>(propertyName);
    if (!path.m_bValid)
        return;
    Controller::BoolParam* found = nullptr;
    if (!path.m_val.IsEmpty() && window_->getFrame()) {
        const std::any value = window_->getFrame()->ValueForKeyPath(path.m_val);
        if (const auto* param = std::any_cast<Controller::BoolParam*>(&value))
            found = *param;
    }
    // Only the parameter now named is listened to, and a parameter that goes away is forgotten, so the
    // other binding's changes never read a dead one.
    binding.valueConnection.Disconnect();
    binding.destroyedConnection.Disconnect();
    field = found;
    binding.param = found;
    if (found == nullptr)
        return;
    binding.valueConnection = found->ValueChangedSignal().connect(this, [this](bool) { update(); });
    binding.destroyedConnection = found->destroyedSignal().connect(this, [&field, &binding] {
        field = nullptr;
        binding.param = nullptr;
    });
    update();
}

void EnabledController::update()
{
    if (window_ == nullptr || (enabledParam_ == nullptr && disabledParam_ == nullptr))
        return;
    bool enabled = true;
    if (enabledParam_ && disabledParam_)
        enabled = disabledParam_->Get() ? false : enabledParam_->Get();
    else if (disabledParam_)
        enabled = !disabledParam_->Get();
    else
        enabled = enabledParam_->Get();
    window_->setEnabled(enabled);
    window_->invalidate();
}

} // namespace UI
