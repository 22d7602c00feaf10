/*
 * Registers a table of widget kinds with a window factory, so that a layout can ask for a window
 * by name. A row holds the name, a function that makes the window and the C++ class it makes. The
 * creators share one signature and fix the constructor arguments that the factory does not supply.
 * The names are what layouts refer to, so renaming a row would cut off the layouts that use it.
 */
#include "ui/product/LoomcraftWidgetKinds.h"

#include "ui/core/WindowFactory.h"
#include "ui/product/LCButton.h"
#include "ui/product/LCCheckbox.h"
#include "ui/product/LCCombobox.h"
#include "ui/product/LCKnob.h"
#include "ui/product/LCPushButton.h"
#include "ui/product/LCSliderGroup.h"
#include "ui/product/LCSnapKnob.h"
#include "ui/product/LCToggleKnob.h"
#include "ui/product/PixmapKnob.h"
#include "ui/widgets/Box.h"

#include <typeinfo>

namespace UI {

namespace {

// One row of the table below. The creator and the class must agree: whoever changes what a creator
// returns has to change the typeid beside it as well.
struct ProductKind {
    const char* typeName;
    WindowFactory::Creator creator;
    // Points at the object typeid yields, which lives until the program ends, so the pointer stays
    // good.
    const std::type_info* windowClass;
};

/// The product slider group as layouts name it: one orientation, no label text, bound later by key path.
template <Orientation orientation> class LCSliderGroupFixedOrientation final : public LCSliderGroup {
public:
    // The orientation is a template argument so that the two slider kinds are distinct classes.
    // With plain LCSliderGroup both rows would carry the same type information.
    LCSliderGroupFixedOrientation(Frame* frame, Window* parent, const String& name)
        : LCSliderGroup(frame, parent, name, String(), orientation, nullptr, false)
    {
    }
};

} // namespace

void registerLoomcraftWidgetKinds(WindowFactory& factory)
{
    // In the order layouts have always listed them. The skinned controls join this table as they arrive.
    const ProductKind kinds[] = {
        // A plain filled box: blended, not outlined.
        {"Box",
            [](Frame* frame, Window* parent, const String& name) -> Window* {
                return new Box(frame, parent, name, false, Window::DynamicLayout::Internal);
            },
            &typeid(Box)},
        {"PixmapKnob",
            [](Frame* frame, Window* parent, const String& name) -> Window* {
                return new PixmapKnob(frame, parent, name);
            },
            &typeid(PixmapKnob)},
        {"LCButton",
            [](Frame* frame, Window* parent, const String& name) -> Window* {
                return new LCButton(frame, parent, name);
            },
            &typeid(LCButton)},
        {"LCCheckbox",
            [](Frame* frame, Window* parent, const String& name) -> Window* {
                return new LCCheckbox(frame, parent, name, String());
            },
            &typeid(LCCheckbox)},
        {"LCCombobox",
            [](Frame* frame, Window* parent, const String& name) -> Window* {
                return new LCCombobox(frame, parent, name, String(), nullptr);
            },
            &typeid(LCCombobox)},
        {"LCPushButton",
            [](Frame* frame, Window* parent, const String& name) -> Window* {
                return new LCPushButton(frame, parent, name, String(), LCPushButton::None);
            },
            &typeid(LCPushButton)},
        {"LCKnob",
            [](Frame* frame, Window* parent, const String& name) -> Window* {
                return new LCKnob(frame, parent, name, String(), 2, 2);
            },
            &typeid(LCKnob)},
        {"LCSlider (Horizontal)",
            [](Frame* frame, Window* parent, const String& name) -> Window* {
                // The orientation appears in the name, the creator and the typeid of a row, and
                // the three have to match.
                return new LCSliderGroupFixedOrientation<Orientation::Horizontal>(frame, parent, name);
            },
            &typeid(LCSliderGroupFixedOrientation<Orientation::Horizontal>)},
        {"LCSlider (Vertical)",
            [](Frame* frame, Window* parent, const String& name) -> Window* {
                return new LCSliderGroupFixedOrientation<Orientation::Vertical>(frame, parent, name);
            },
            &typeid(LCSliderGroupFixedOrientation<Orientation::Vertical>)},
        {"LCSnapKnob",
            [](Frame* frame, Window* parent, const String& name) -> Window* {
                return new LCSnapKnob(frame, parent, name, String());
            },
            &typeid(LCSnapKnob)},
        {"LCToggleKnob",
            [](Frame* frame, Window* parent, const String& name) -> Window* {
                return new LCToggleKnob(frame, parent, name);
            },
            &typeid(LCToggleKnob)},
    };
    // Rows are registered from top to bottom, so the order of the table is the order the factory
    // sees.
    for (const ProductKind& kind : kinds) {
        const String name(kind.typeName);
        // Moves on instead of stopping, since one taken name must not keep the later rows from
        // being registered. On a second call with the same factory the rows are passed over.
        if (factory.isRegistered(name))
            continue;
        factory.registerType(name, kind.creator, *kind.windowClass);
    }
}

} // namespace UI
