/*
 * Checks who owns and deletes an Object in a parent and child tree, and that signal handlers tied
 * to an Object end with it. Nodes write their names to a shared log on destruction, which makes
 * the order of deletion visible.
 */
#include "base/Object.h"
#include "base/Signal.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Node : Object {
    Node(const char* name, std::string& log)
        : Object(name)
        , log_(log)
    {
    }
    // The log is held by reference, so each test declares it before its nodes.
    ~Node() override { log_ += GetName().c_str(); }
    std::string& log_;
};

} // namespace

TEST(Object, AdoptsAChildOnlyOnce)
{
    std::string log;
    Node parent("p", log);
    Node* child = new Node("c", log);
    parent.AddChild(child);
    // Neither the repeated child nor the null pointer adds a slot.
    parent.AddChild(child);
    parent.AddChild(nullptr);
    ASSERT_EQ(parent.GetChildren().size(), 1u);
    EXPECT_EQ(child->GetParent(), &parent);

    Node other("o", log);
    other.AddChild(child);
    EXPECT_TRUE(other.GetChildren().empty()) << "a child with a parent is not taken";
}

TEST(Object, ChildDestroyedFirstLeavesAnEmptySlotAndIsNotDeletedAgain)
{
    std::string log;
    auto* parent = new Node("p", log);
    auto* first = new Node("1", log);
    auto* second = new Node("2", log);
    auto* third = new Node("3", log);
    parent->AddChild(first);
    parent->AddChild(second);
    parent->AddChild(third);
    delete second;
    ASSERT_EQ(parent->GetChildren().size(), 3u);
    EXPECT_EQ(parent->GetChildren()[1], nullptr);
    delete parent;
    // The derived part of the parent goes first, then its children in order.
    EXPECT_EQ(log, "2p13");
}

TEST(Object, HandlersOwnedByAnObjectEndWithIt)
{
    Signal<int> signal;
    int calls = 0;
    std::string log;
    auto* owner = new Node("n", log);
    signal.connect(owner, [&](int) { ++calls; });
    signal.emit(1);
    // Deleting the owner disconnects its handler, so the second emit leaves the count at 1.
    delete owner;
    signal.emit(2);
    EXPECT_EQ(calls, 1);
}
