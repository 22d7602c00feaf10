/*
 * Checks how window kinds are registered by name and class, how the factory builds and names
 * windows, and how the standard kinds and a canvas's creators feed into that. Small window classes
 * give the factory distinct types to tell apart, and makerOf supplies creators that can count
 * their calls. Factories are local to a test, but the table of standard kinds is shared by the
 * process, and entries added to it by one test stay for the others.
 */
#include "ui/core/WindowFactory.h"

#include "support/TestHome.h"
#include "ui/core/Canvas.h"
#include "ui/core/FocusIndicator.h"
#include "ui/core/Frame.h"
#include "ui/core/Window.h"
#include "ui/core/WindowCreators.h"
#include "ui/core/WindowFactoryRegistration.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using UI::Frame;
using UI::Window;
using UI::WindowFactory;

// Distinct classes, since the factory names classes as well as kinds.
struct Label : Window {
    using Window::Window;
};
// Derives from Label so that a lookup by exact class can be told from one that would accept a base
// class.
struct BoldLabel : Label {
    using Label::Label;
};
// Chooses Internal layout in its constructor, which makes it visible when the factory replaces
// that setting afterwards.
struct Panel : Window {
    Panel(Frame* frame, Window* parent, const String& name)
        : Window(frame, parent, name)
    {
        setDynamicLayout(DynamicLayout::Internal);
    }
};
// Gives a new class for each number. The factory refuses a class it already knows, so a test that
// registers several kinds needs several types.
template <int N> struct Kind : Window {
    using Window::Window;
};

// Returns a creator that makes a W and, if given a counter, adds one per call. The creator keeps
// only the pointer, so the counter has to outlive it.
template <typename W> WindowFactory::Creator makerOf(int* calls = nullptr)
{
    return [calls](Frame* frame, Window* parent, const String& name) -> Window* {
        if (calls)
            ++*calls;
        return new W(frame, parent, name);
    };
}

TEST(WindowFactory, TheFirstRegistrationOfANameOrClassStays)
{
    WindowFactory factory;
    int firstCalls = 0;
    int secondCalls = 0;
    EXPECT_TRUE(factory.registerType<Label>("Text", makerOf<Label>(&firstCalls)));
    // Refused because the name is taken, although the class is new.
    EXPECT_FALSE(factory.registerType<Panel>("Text", makerOf<Panel>(&secondCalls)));
    // Refused because the class is taken, although the name is new. A refused entry leaves nothing
    // behind, so "Caption" stays unknown and the size stays 1.
    EXPECT_FALSE(factory.registerType<Label>("Caption", makerOf<Label>(&secondCalls)));
    EXPECT_FALSE(factory.isRegistered("Caption"));
    EXPECT_EQ(factory.size(), 1u);

    std::unique_ptr<Window> made(factory.create("Text", nullptr, nullptr, "Title"));
    ASSERT_NE(dynamic_cast<Label*>(made.get()), nullptr);
    EXPECT_EQ(made->getName(), String("Title"));
    EXPECT_EQ(firstCalls, 1);
    EXPECT_EQ(secondCalls, 0);
    // The class freed by the refused "Text" is still free under its own name.
    EXPECT_TRUE(factory.registerType<Panel>("Panel", makerOf<Panel>()));
}

TEST(WindowFactory, NamesAreExactAndUnknownKindsMakeNothing)
{
    WindowFactory factory;
    factory.registerType<Label>("Text", makerOf<Label>());
    for (const char* name : {"text", "TEXT", "Text ", "", "Panel"})
        EXPECT_EQ(factory.create(name, nullptr, nullptr, "x"), nullptr) << name;

    // A creator may decline by returning null. The factory has to pass that on without touching
    // the window it would otherwise mark as made by the layout.
    factory.registerType<Panel>("Declines", [](Frame*, Window*, const String&) -> Window* { return nullptr; });
    EXPECT_EQ(factory.create("Declines", nullptr, nullptr, "x"), nullptr);

    // An empty creator is accepted at registration. The failure comes only when create calls it,
    // as the standard exception for an empty std::function.
    factory.registerType<BoldLabel>("Empty", WindowFactory::Creator());
    EXPECT_THROW(factory.create("Empty", nullptr, nullptr, "x"), std::bad_function_call);
}

TEST(WindowFactory, WindowsItMakesAreWrittenWholeByTheLayoutWriter)
{
    WindowFactory factory;
    factory.registerType<Panel>("Panel", makerOf<Panel>());
    Window parent(nullptr, nullptr, "Parent");
    Window* made = factory.create("Panel", nullptr, &parent, "Made");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getParent(), &parent);
    EXPECT_EQ(parent.findChild("Made"), made);
    EXPECT_TRUE(made->isCreatedByLayout());
    // The Panel constructor set Internal, so Full shows that the factory changes the setting after
    // the creator has returned.
    EXPECT_EQ(made->getDynamicLayout(), Window::DynamicLayout::Full);

    // The same class built without the factory keeps its own setting and is not marked, so both
    // effects come from create and not from the class.
    Panel direct(nullptr, nullptr, "Direct");
    EXPECT_FALSE(direct.isCreatedByLayout());
    EXPECT_EQ(direct.getDynamicLayout(), Window::DynamicLayout::Internal);
}

TEST(WindowFactory, NamesTheMostDerivedClassOnly)
{
    WindowFactory factory;
    factory.registerType<Label>("Text", makerOf<Label>());
    std::unique_ptr<Window> made(factory.create("Text", nullptr, nullptr, "a"));
    EXPECT_EQ(factory.getTypeName(made.get()), checked_value<String>("Text"));

    BoldLabel bold(nullptr, nullptr, "b");
    Window plain(nullptr, nullptr, "c");
    // Its base Label is registered, but only an exact class match gives a name. The plain Window
    // and the null pointer likewise give an invalid value rather than a guess.
    EXPECT_FALSE(factory.getTypeName(&bold).IsValid());
    EXPECT_FALSE(factory.getTypeName(&plain).IsValid());
    EXPECT_FALSE(factory.getTypeName(nullptr).IsValid());
}

TEST(WindowFactory, ListsKindsInByteOrder)
{
    WindowFactory factory;
    factory.registerType<Kind<1>>("MultiText", makerOf<Kind<1>>());
    factory.registerType<Kind<2>>("CanvasSimpleSlider_Horizontal", makerOf<Kind<2>>());
    factory.registerType<Kind<3>>("MouseOverPixmapButton", makerOf<Kind<3>>());
    factory.registerType<Kind<4>>("Bitmap", makerOf<Kind<4>>());
    // Differs from "Bitmap" only in case, yet is a separate kind. It is listed last because lower
    // case letters follow upper case ones in byte order.
    factory.registerType<Kind<5>>("bitmap", makerOf<Kind<5>>());
    std::vector<std::string> names;
    for (auto [entry, end] = factory.entries(); entry != end; ++entry)
        names.push_back(entry->first.ToStdString());
    EXPECT_EQ(names,
        (std::vector<std::string>{
            "Bitmap", "CanvasSimpleSlider_Horizontal", "MouseOverPixmapButton", "MultiText", "bitmap"}));
}

TEST(StandardWindowKinds, RegisterOnceAndNeverOverAnEarlierName)
{
    WindowFactory factory;
    UI::registerCanvasWindowTypes(&factory);
    ASSERT_TRUE(factory.isRegistered("Window"));
    const std::size_t standardCount = factory.size();
    // Equal sizes mean that no standard kind was refused, so the names and classes in the table
    // are all distinct.
    EXPECT_EQ(standardCount, UI::standardWindowKinds().size());
    // The second pass finds each name taken and adds nothing.
    UI::registerCanvasWindowTypes(&factory);
    EXPECT_EQ(factory.size(), standardCount);

    std::unique_ptr<Window> plain(factory.create("Window", nullptr, nullptr, "w"));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(typeid(*plain), typeid(Window));
    EXPECT_EQ(factory.getTypeName(plain.get()), checked_value<String>("Window"));

    // A product that registered the name first keeps its own kind.
    WindowFactory product;
    product.registerType<Label>("Window", makerOf<Label>());
    UI::registerCanvasWindowTypes(&product);
    std::unique_ptr<Window> own(product.create("Window", nullptr, nullptr, "w"));
    EXPECT_NE(dynamic_cast<Label*>(own.get()), nullptr);
    // The standard "Window" entry was refused as a whole, so the plain Window class has no name in
    // this factory, while Label holds that name.
    Window direct(nullptr, nullptr, "d");
    EXPECT_FALSE(product.getTypeName(&direct).IsValid());
}

TEST(StandardWindowKinds, TableKeepsItsOrderAndRefusesDuplicates)
{
    using UI::WindowKind;
    // Three reasons to refuse an entry follow: a name already in the table, a class already in it,
    // and a missing creator.
    EXPECT_FALSE(UI::addStandardWindowKind(WindowKind{1, "Window", makerOf<Kind<10>>(), &typeid(Kind<10>)}));
    EXPECT_FALSE(UI::addStandardWindowKind(WindowKind{1, "Plain", makerOf<Window>(), &typeid(Window)}));
    EXPECT_FALSE(UI::addStandardWindowKind(WindowKind{1, "NoMaker", {}, &typeid(Kind<11>)}));
    // Orders 2 and 90 are added at opposite ends of the range, so the sorted check below covers
    // where new entries are inserted. Nothing removes them again.
    EXPECT_TRUE(UI::addStandardWindowKind(WindowKind{2, "TestEarlyKind", makerOf<Kind<12>>(), &typeid(Kind<12>)}));
    EXPECT_TRUE(UI::addStandardWindowKind(WindowKind{90, "TestLateKind", makerOf<Kind<13>>(), &typeid(Kind<13>)}));

    std::vector<int> orders;
    for (const WindowKind& kind : UI::standardWindowKinds())
        orders.push_back(kind.order);
    EXPECT_TRUE(std::is_sorted(orders.begin(), orders.end()));

    WindowFactory factory;
    UI::registerCanvasWindowTypes(&factory);
    std::unique_ptr<Window> late(factory.create("TestLateKind", nullptr, nullptr, "x"));
    EXPECT_NE(dynamic_cast<Kind<13>*>(late.get()), nullptr);
}

// Overrides showAround with an empty body so that the class can be instantiated. Tests only look
// at its type.
struct TestFocusRing : UI::FocusIndicator {
    using FocusIndicator::FocusIndicator;
    void showAround(const UI::Rect&, int, bool) override { }
};

TEST(WindowCreators, EmptyMembersMakeNothingAndCopiesAreIndependent)
{
    UI::WindowCreators record;
    // With no creator set, a request gives null instead of calling an empty function.
    EXPECT_EQ(record.createFocusIndicator(nullptr, nullptr), nullptr);
    EXPECT_EQ(record.createScrollBar(nullptr, nullptr, "Bar", UI::Orientation::Vertical), nullptr);
    EXPECT_EQ(record.createComboBoxPopup(nullptr, nullptr), nullptr);

    std::vector<std::string> asked;
    record
        .setFocusIndicatorCreator([&](Frame* frame, Window* parent) -> UI::FocusIndicator* {
            asked.push_back("ring");
            return new TestFocusRing(frame, parent);
        })
        .setScrollBarCreator([&](Frame*, Window*, const String& name, UI::Orientation orientation) -> UI::ScrollBar* {
            asked.push_back(
                name.ToStdString() + (orientation == UI::Orientation::Vertical ? " vertical" : " horizontal"));
            return nullptr;
        });
    // Copied before the ring creator is removed, so the copy still makes rings while the original
    // no longer does. Only that one member is cleared, and the original's scroll bar creator still
    // logs "Other horizontal".
    const UI::WindowCreators copy = record;
    record.setFocusIndicatorCreator({});

    EXPECT_EQ(record.createFocusIndicator(nullptr, nullptr), nullptr);
    std::unique_ptr<UI::FocusIndicator> ring(copy.createFocusIndicator(nullptr, nullptr));
    EXPECT_NE(dynamic_cast<TestFocusRing*>(ring.get()), nullptr);
    copy.createScrollBar(nullptr, nullptr, "Bar", UI::Orientation::Vertical);
    record.createScrollBar(nullptr, nullptr, "Other", UI::Orientation::Horizontal);
    EXPECT_EQ(asked, (std::vector<std::string>{"ring", "Bar vertical", "Other horizontal"}));
}

TEST(WindowCreators, FramesMadeAfterAChangeUseTheCanvasRecord)
{
    TestSupport::TestHome home;
    UI::Canvas canvas("Tessaly", 1000, 0, String(), String("UI/Layout"), UI::Canvas::WidthCacheOption{});
    // Must come before the frame is made, since the frame takes its focus indicator from the
    // canvas's record.
    canvas.windowCreators.setFocusIndicatorCreator(
        [](Frame* frame, Window* parent) -> UI::FocusIndicator* { return new TestFocusRing(frame, parent); });
    const UI::Rect area(0, 99, 0, 99);
    UI::Frame ringed(&canvas, nullptr, nullptr, UI::Point(), "A", area);
    EXPECT_NE(dynamic_cast<TestFocusRing*>(ringed.getFocusIndicator()), nullptr);
    EXPECT_EQ(UI::WindowCreators::getDefault().createFocusIndicator(nullptr, nullptr), nullptr)
        << "the canvas changed its own copy only";

    // Clearing the creator affects the next frame, which gets no indicator, but does not take away
    // the one the first frame already has.
    canvas.windowCreators.setFocusIndicatorCreator({});
    UI::Frame bare(&canvas, nullptr, nullptr, UI::Point(), "B", area);
    EXPECT_EQ(bare.getFocusIndicator(), nullptr);
    EXPECT_NE(ringed.getFocusIndicator(), nullptr);
}

} // namespace
