/*
 * Checks that registering the product's widget kinds fills a factory once, that each kind can then
 * be created by name, and that an earlier registration under the same name survives. One canvas
 * and one frame serve two separate factories, the second of which already knows a kind called Box.
 */
#include "ui/core/Canvas.h"
#include "ui/core/Frame.h"
#include "ui/core/WindowFactory.h"
#include "ui/product/LoomcraftWidgetKinds.h"
#include "ui/widgets/Box.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(LoomcraftWidgetKinds, LayoutsCreateThemByNameAndAFirstRegistrationStays)
{
    auto canvas = std::make_unique<UI::Canvas>(
        String("Tessaly"), 1000, 0, String(), String("UI/Layout"), UI::Canvas::WidthCacheOption{});
    // The frame keeps a pointer to the canvas, so it is declared second and destroyed first.
    auto frame = std::make_unique<UI::Frame>(
        canvas.get(), nullptr, nullptr, UI::Point(), String("main"), UI::Rect(0, 199, 0, 199));
    UI::WindowFactory factory;
    UI::registerLoomcraftWidgetKinds(factory);
    const std::size_t registered = factory.size();
    // Eleven is Box plus the ten kinds listed in the loop below.
    EXPECT_EQ(registered, 11u);
    UI::registerLoomcraftWidgetKinds(factory);
    EXPECT_EQ(factory.size(), registered);

    auto* box = dynamic_cast<UI::Box*>(factory.create(String("Box"), frame.get(), nullptr, String("panel")));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isFilled());
    EXPECT_EQ(box->getWidth(), 100);
    EXPECT_EQ(box->getDynamicLayout(), UI::Window::DynamicLayout::Full);
    EXPECT_EQ(factory.getTypeName(box).m_val, "Box");

    for (const char* kind : {"PixmapKnob", "LCButton", "LCCheckbox", "LCCombobox", "LCPushButton", "LCKnob",
             "LCSlider (Horizontal)", "LCSlider (Vertical)", "LCSnapKnob", "LCToggleKnob"}) {
        UI::Window* made = factory.create(String(kind), frame.get(), nullptr, String(kind));
        ASSERT_NE(made, nullptr) << kind;
        // The factory must report the name it was asked for, which keeps the horizontal and
        // vertical sliders apart.
        EXPECT_EQ(factory.getTypeName(made).m_val, kind);
    }

    // A kind the canvas registered first keeps its creator.
    UI::WindowFactory earlier;
    // A plain window stands in for the box, so the cast at the end shows which creator ran.
    earlier.registerType<UI::Window>(
        String("Box"), [](UI::Frame* f, UI::Window* p, const String& n) { return new UI::Window(f, p, n); });
    UI::registerLoomcraftWidgetKinds(earlier);
    UI::Window* made = earlier.create(String("Box"), frame.get(), nullptr, String("plain"));
    EXPECT_EQ(dynamic_cast<UI::Box*>(made), nullptr);
}

} // namespace
