#pragma once

#include "base/Signal.h"
#include "base/String.h"
#include "base/Trackable.h"

namespace Controller {
class BoolParam;
}

namespace UI {

class Window;

/// Keeps a window's enabled state equal to bool parameters named in its layout: the window gets the
/// key-path properties "Enabled Controller" and "Disabled Controller". With both bound the window is enabled
/// while the first is true and the second false; with one, it follows that one (the second inverted). With
/// neither it is left alone, and clearing a path keeps the last state. The owning widget makes it once its
/// window part exists and deletes it before that part goes. UI thread only.
class EnabledController : public Trackable {
public:
    static inline const String kEnabledProperty{"Enabled Controller"};
    static inline const String kDisabledProperty{"Disabled Controller"};

    explicit EnabledController(Window* window);
    ~EnabledController();
    EnabledController(const EnabledController&) = delete;
    EnabledController& operator=(const EnabledController&) = delete;

    /// Applies the state the bound parameters call for, and redraws the window.
    void update();

    Controller::BoolParam* getEnabledParam() const { return enabledParam_; }
    Controller::BoolParam* getDisabledParam() const { return disabledParam_; }

private:
    struct Binding {
        Controller::BoolParam* param = nullptr;
        ScopedConnection valueConnection;
        ScopedConnection destroyedConnection;
    };

    void rebind(const String& propertyName, Binding& binding, Controller::BoolParam*& field);

    Window* window_ = nullptr;
    Controller::BoolParam* enabledParam_ = nullptr;
    Controller::BoolParam* disabledParam_ = nullptr;
    Binding enabledBinding_;
    Binding disabledBinding_;
};

} // namespace UI
