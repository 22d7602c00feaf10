// Layout files applied to a small window tree, which each input gets fresh: the layout may add windows.

#include "FuzzInput.h"
#include "base/PropertySerializer.h"
#include "ui/core/Frame.h"
#include "ui/core/LayoutFile.h"
#include "ui/core/PropertyTypes.h"
#include "ui/core/Window.h"
#include "ui/core/WindowFactory.h"
#include "ui/core/WindowFactoryRegistration.h"

namespace {

/// A window with a property of each common kind for layouts to set.
class Target : public UI::Window {
public:
    Target(UI::Frame* frame, UI::Window* parent, const String& name)
        : Window(frame, parent, name)
    {
        // Each default has the C++ type named in the template argument, next to the matching
        // property type.
        AddProperty<int>("Count", UI::PropertyType::kInt, 0);
        AddProperty<String>("Text", UI::PropertyType::kString, String());
        AddProperty<float>("Scale", UI::PropertyType::kFloat, 1.0f);
        AddProperty<bool>("On", UI::PropertyType::kBool, false);
    }
};

// Holds what does not depend on the input: the property types and the window types, with the local
// class registered beside the standard ones under its own name.
struct Environment {
    Environment()
    {
        UI::registerStandardPropertyTypes(serializer);
        UI::registerCanvasWindowTypes(&factory);
        factory.registerType<Target>("Target",
            [](UI::Frame* frame, UI::Window* parent, const String& name) { return new Target(frame, parent, name); });
    }
    Util::PropertySerializer serializer;
    UI::WindowFactory factory;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Built on the first input and kept for the whole process, so registration runs once. Only the
    // frame and its windows are new each time.
    static Environment shared;
    const String path(FuzzInput::WriteFile("input.layout", data, size).c_str());
    UI::Frame frame{nullptr, nullptr, nullptr, UI::Point(), "Frame", UI::Rect(0, 399, 0, 299)};
    // The main window has no parent and the child is given it as parent, so a layout meets a tree
    // two levels deep.
    auto* main = new Target(&frame, nullptr, "Main");
    new Target(&frame, main, "Child");
    UI::LayoutEnvironment environment;
    // The environment holds plain pointers; the frame lives until this function returns and the
    // shared objects until the process ends, so both outlast the call.
    environment.frame = &frame;
    environment.factory = &shared.factory;
    environment.serializer = &shared.serializer;
    (void)UI::readLayoutFile(environment, path, nullptr);
    return 0;
}
