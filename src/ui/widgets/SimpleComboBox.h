#pragma once

#include "ui/widgets/ComboBox.h"
#include "ui/widgets/ComboBoxPopup.h"

namespace UI {

/// The combo box under a class name of its own, so that style sheets and layout files can address the
/// plain variant; it behaves as the generic box. Main thread only.
class SimpleComboBox : public ComboBox {
public:
    SimpleComboBox(Frame* frame, Window* parent, String name, String labelText, PopupCreation popupCreation)
        : ComboBox(frame, parent, std::move(name), std::move(labelText), nullptr, {}, popupCreation)
    {
        AddStyleClass(String("SimpleComboBox"));
    }
};

/// The list of a plain combo box, under its own class name. Main thread only.
class SimpleComboBoxPopup : public ComboBoxPopup {
public:
    SimpleComboBoxPopup(Native::HostWindow* hostWindow, ComboBox* comboBox)
        : ComboBoxPopup(hostWindow, comboBox)
    {
        AddStyleClass(String("SimpleComboBoxPopup"));
    }
};

} // namespace UI
