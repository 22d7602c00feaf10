#include "ui/widgets/BasicWidgets.h"

#include "ui/core/WindowCreators.h"
#include "ui/core/WindowFactoryRegistration.h"
#include "ui/widgets/AccessibleWidgets.h"
#include "ui/widgets/Bitmap.h"
#include "ui/widgets/ComboBox.h"
#include "ui/widgets/ComboBoxPopup.h"
#include "ui/widgets/SimpleBannerBG.h"
#include "ui/widgets/SimpleCheckBox.h"
#include "ui/widgets/SimpleComboBox.h"
#include "ui/widgets/SimpleEdit.h"
#include "ui/widgets/SimplePushButton.h"
#include "ui/widgets/SimpleScrollBar.h"
#include "ui/widgets/SimpleSlider.h"
#include "ui/widgets/SimpleSliderGroup.h"
#include "ui/widgets/SimpleToolTip.h"
#include "ui/widgets/Splitter.h"

#include <typeinfo>

namespace UI {

namespace {

// Places in the standard table; the plain "Window" of the UI core is number 4.
constexpr int kSimpleSliderOrder = 1;
constexpr int kSimplePushButtonOrder = 2;
constexpr int kSimpleEditOrder = 3;
constexpr int kSimpleComboBoxOrder = 5;
constexpr int kSimpleBannerOrder = 11;
constexpr int kSimpleCheckBoxOrder = 12;
constexpr int kSimpleSliderGroupOrder = 13;
constexpr int kBitmapOrder = 14;

/// The plain slider as layouts name it: always horizontal.
class CanvasSimpleSliderHorizontal final : public SimpleSlider {
public:
    CanvasSimpleSliderHorizontal(Frame* frame, Window* parent, const String& name)
        : SimpleSlider(frame, parent, name, String("SimpleSlider"))
    {
    }
};

/// The plain slider group as layouts name it: horizontal, on its own parameter, labels in the group's colour.
class CanvasSimpleSliderGroupHorizontal final : public SimpleSliderGroup {
public:
    CanvasSimpleSliderGroupHorizontal(Frame* frame, Window* parent, const String& name)
        : SimpleSliderGroup(frame, parent, name, String("SimpleSliderGroup"), Orientation::Horizontal, nullptr)
    {
        setLabelsFollowColor(true);
    }
};

} // namespace

void registerBasicWidgets()
{
    registerAccessibleWidgets();
    addStandardWindowKind({kSimpleSliderOrder, String("CanvasSimpleSlider_Horizontal"),
        [](Frame* frame, Window* parent, const String& name) -> Window* {
            return new CanvasSimpleSliderHorizontal(frame, parent, name);
        },
        &typeid(CanvasSimpleSliderHorizontal)});
    addStandardWindowKind({kSimplePushButtonOrder, String("SimplePushButton"),
        [](Frame* frame, Window* parent, const String& name) -> Window* {
            return new SimplePushButton(frame, parent, name);
        },
        &typeid(SimplePushButton)});
    addStandardWindowKind({kSimpleEditOrder, String("SimpleEdit"),
        [](Frame* frame, Window* parent, const String& name) -> Window* {
            return new SimpleEdit(frame, parent, name, String());
        },
        &typeid(SimpleEdit)});
    addStandardWindowKind({kSimpleComboBoxOrder, String("SimpleComboBox"),
        [](Frame* frame, Window* parent, const String& name) -> Window* {
            return new SimpleComboBox(frame, parent, name, String(), ComboBox::PopupCreation::Creators);
        },
        &typeid(SimpleComboBox)});
    addStandardWindowKind({kSimpleBannerOrder, String("SimpleBannerBG"),
        [](Frame* frame, Window* parent, const String& name) -> Window* {
            return new SimpleBannerBG(frame, parent, name);
        },
        &typeid(SimpleBannerBG)});
    addStandardWindowKind({kSimpleCheckBoxOrder, String("SimpleCheckBox"),
        [](Frame* frame, Window* parent, const String& name) -> Window* {
            return new SimpleCheckBox(frame, parent, name, String());
        },
        &typeid(SimpleCheckBox)});
    addStandardWindowKind({kSimpleSliderGroupOrder, String("SimpleSliderGroup Horizontal"),
        [](Frame* frame, Window* parent, const String& name) -> Window* {
            return new CanvasSimpleSliderGroupHorizontal(frame, parent, name);
        },
        &typeid(CanvasSimpleSliderGroupHorizontal)});
    addStandardWindowKind({kBitmapOrder, String("Bitmap"),
        [](Frame* frame, Window* parent, const String& name) -> Window* {
            return new Bitmap(frame, parent, name, Window::DynamicLayout::NamedChild);
        },
        &typeid(Bitmap)});

    // Toolkit code that builds a combo box or its list asks the canvas's record; these are the plain ones.
    WindowCreators& creators = WindowCreators::getDefault();
    if (!creators.pushButtonCreator())
        creators.setPushButtonCreator([](Frame* frame, Window* parent, const String& name, const String& caption,
                                          const String& label) -> PushButton* {
            return new SimplePushButton(
                frame, parent, name, checked_value<String>(caption), checked_value<String>(label));
        });
    if (!creators.checkBoxCreator())
        creators.setCheckBoxCreator(
            [](Frame* frame, Window* parent, const String& name, const String& label) -> CheckBox* {
                return new SimpleCheckBox(frame, parent, name, label);
            });
    if (!creators.comboBoxCreator())
        creators.setComboBoxCreator([](Frame* frame, Window* parent, const String& name, const String& label,
                                        Controller::EnumParam* param) -> ComboBox* {
            return new ComboBox(frame, parent, name, label, param, {}, ComboBox::PopupCreation::Creators);
        });
    if (!creators.scrollBarCreator())
        creators.setScrollBarCreator(
            [](Frame* frame, Window* parent, const String& name, Orientation orientation) -> ScrollBar* {
                return new SimpleScrollBar(frame, parent, name, orientation == Orientation::Horizontal ? 0 : 1);
            });
    if (!creators.sliderGroupCreator())
        creators.setSliderGroupCreator([](Frame* frame, Window* parent, String name, String, Orientation orientation,
                                           Controller::FloatParam* param) -> SliderGroupBase* {
            return new SimpleSliderGroup(frame, parent, std::move(name), String(), orientation, param);
        });
    if (!creators.comboBoxPopupCreator())
        creators.setComboBoxPopupCreator(
            [](Native::HostWindow* host, ComboBox* owner) -> ComboBoxPopup* { return new ComboBoxPopup(host, owner); });
    if (!creators.splitterCreator())
        creators.setSplitterCreator(
            [](Frame* frame, Window* parent, const String& name, Orientation orientation, bool live) -> Splitter* {
                return new SimpleSplitter(frame, parent, name, orientation, live);
            });
    // The tip has no parent window: it lives in a host window of its own.
    if (!creators.toolTipCreator())
        creators.setToolTipCreator([](Frame* frame, Window*) -> ToolTip* { return new SimpleToolTip(frame); });
}

} // namespace UI
