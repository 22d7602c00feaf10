/*
 * Drives a page stack through its public calls and checks which child windows count as pages,
 * under which IDs and at what size, and what a selection shows and reports. Windows enter the
 * stack by addWindow() or by naming it as their parent, and leave it by deletion or a change of
 * parent. The results are read back from the stack and from the windows themselves.
 */
#include "WidgetTestHost.h"

#include "ui/widgets/display/WindowStack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using UI::Window;

class WindowStackTest : public WidgetTest::WidgetHost {
protected:
    WindowStackTest()
    {
        stack = new UI::WindowStack(frame.get(), nullptr, String("Pages"));
        stack->setRect(10, 10, 200, 120);
    }
    /// A window made elsewhere, not yet in the stack.
    Window* loose(const char* name) { return new Window(frame.get(), nullptr, String(name)); }
    // Lists the registrations in the order getPages() yields them, with names in place of pointers
    // so that a failed comparison is readable. The tests expect rising IDs, not the order of
    // adding.
    std::vector<std::pair<unsigned, std::string>> pages() const
    {
        std::vector<std::pair<unsigned, std::string>> out;
        for (const auto& [id, page] : stack->getPages())
            out.emplace_back(id, page->getName().c_str());
        return out;
    }
    using Pages = std::vector<std::pair<unsigned, std::string>>;

    UI::WindowStack* stack = nullptr;
};

TEST_F(WindowStackTest, NumbersPagesInTurnAndShowsOnlyTheFirst)
{
    Window* a = loose("a");
    Window* b = loose("b");
    Window* c = loose("c");
    for (Window* w : {a, b, c})
        stack->addWindow(w);
    EXPECT_EQ(pages(), (Pages{{0, "a"}, {1, "b"}, {2, "c"}}));
    EXPECT_EQ(a->getParent(), stack);
    EXPECT_TRUE(a->isVisible());
    EXPECT_FALSE(b->isVisible());
    EXPECT_FALSE(c->isVisible());

    // After an explicit ID the next one follows the largest.
    Window* d = loose("d");
    Window* e = loose("e");
    stack->addWindow(d, 5u);
    stack->addWindow(e);
    EXPECT_EQ(stack->idOf(e), checked_value<unsigned>(6u));

    // A page added again moves to its new ID; a taken ID leaves a child that is no page.
    stack->addWindow(a, 9u);
    // Page a gives up ID 0 when it takes 9, so it appears once, and last.
    EXPECT_EQ(pages(), (Pages{{1, "b"}, {2, "c"}, {5, "d"}, {6, "e"}, {9, "a"}}));
    Window* f = loose("f");
    stack->addWindow(f, 2u);
    EXPECT_FALSE(stack->idOf(f).IsValid());
    EXPECT_EQ(f->getParent(), stack);
}

TEST_F(WindowStackTest, ChildrenMadeInsideFillTheStackAndFollowItsSize)
{
    stack->addWindow(loose("first"));
    // Naming the stack as parent is enough to register the window. Rect edges are inclusive, so a
    // stack of 200 x 120 gives 0 to 199 and 0 to 119.
    auto* made = new Window(frame.get(), stack, String("made inside"));
    EXPECT_EQ(stack->idOf(made), checked_value<unsigned>(1u));
    EXPECT_EQ(made->getRect(), UI::Rect(0, 199, 0, 119));
    EXPECT_FALSE(made->isVisible());

    stack->setRect(10, 10, 150, 90);
    for (const auto& [id, page] : stack->getPages())
        EXPECT_EQ(page->getRect(), UI::Rect(0, 149, 0, 89)) << id;
}

TEST_F(WindowStackTest, RemovingAChildDropsOnlyItsOwnRegistration)
{
    Window* a = loose("a");
    Window* b = loose("b");
    stack->addWindow(a);
    stack->addWindow(b);
    Window* stray = loose("stray");
    stack->addWindow(stray, 0u); // taken: a child without a page
    // ID 0 belongs to a: dropping the entry by ID instead of by window would unregister a here.
    delete stray;
    EXPECT_EQ(pages(), (Pages{{0, "a"}, {1, "b"}}));
    b->setParent(nullptr);
    EXPECT_EQ(pages(), (Pages{{0, "a"}}));
    delete a;
    EXPECT_TRUE(stack->getPages().empty());
    delete b;
}

TEST_F(WindowStackTest, SelectingShowsOnePageAndTellsItsIdThenTheWindow)
{
    Window* a = loose("a");
    Window* b = loose("b");
    stack->addWindow(a);
    stack->addWindow(b, 4u);
    std::vector<std::string> heard;
    // Both signals write to one list, so the comparisons also fix their order.
    stack->idSelectedSignal().connect(stack, [&](unsigned id) { heard.push_back("id " + std::to_string(id)); });
    stack->windowSelectedSignal().connect(stack, [&](Window* w) {
        heard.push_back(w ? std::string("window ") + w->getName().c_str() : std::string("no window"));
    });

    stack->selectID(4);
    EXPECT_EQ(heard, (std::vector<std::string>{"id 4", "window b"}));
    EXPECT_FALSE(a->isVisible());
    EXPECT_TRUE(b->isVisible());

    heard.clear();
    // No page has ID 7: the ID signal stays silent and the window signal carries null.
    stack->selectID(7);
    EXPECT_EQ(heard, (std::vector<std::string>{"no window"}));
    EXPECT_FALSE(a->isVisible());
    EXPECT_FALSE(b->isVisible());

    heard.clear();
    Window* outsider = loose("outsider");
    // The outsider was never added. It reports ID 0, which page a holds too, so the window signal
    // is what tells them apart.
    stack->selectWindow(outsider);
    EXPECT_EQ(heard, (std::vector<std::string>{"id 0", "window outsider"}));
}

} // namespace
