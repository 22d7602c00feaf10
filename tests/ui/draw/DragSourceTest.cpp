/*
 * Checks that a drag source keeps text and data providers by type name, lists a name once even
 * when it has both kinds, and hands providers back for the caller to run.
 */
#include "ui/draw/DragSource.h"

#include <gtest/gtest.h>

TEST(DragSource, OffersEachTypeOnceAndLooksProvidersUpWithoutAddingThem)
{
    DragSource drag;
    drag.setTextProvider("String", [] { return String("hello"); });
    drag.setTextProvider("Preset", [] { return String("text form"); });
    drag.setDataProvider("Preset", [](std::vector<unsigned char>& out) { out = {1, 2, 3}; });
    drag.setDataProvider("Curve", [](std::vector<unsigned char>& out) { out = {9}; });
    EXPECT_EQ(drag.getTypes(), (std::set<String>{"Curve", "Preset", "String"}));

    EXPECT_EQ(drag.getTextProvider("String")(), String("hello"));
    std::vector<unsigned char> bytes;
    drag.getDataProvider("Preset")(bytes);
    EXPECT_EQ(bytes, (std::vector<unsigned char>{1, 2, 3}));
    // "Curve" has only a data provider, so asking for its text gives an empty function. The type
    // count afterwards shows that neither failed lookup inserted a name.
    EXPECT_FALSE(drag.getTextProvider("Curve"));
    EXPECT_FALSE(drag.getDataProvider("Unknown"));
    EXPECT_EQ(drag.getTypes().size(), 3u);

    EXPECT_EQ(drag.getOperations(), DragSource::kCopy);
    EXPECT_FALSE(drag.getImage());
    auto picture = UI::DIBits::create({4, 4}, 0u);
    drag.setImage(picture, {-2, -3});
    drag.setOperations(DragSource::kCopy | DragSource::kMove);
    EXPECT_EQ(drag.getImage(), picture);
    EXPECT_EQ(drag.getImageOffset(), UI::Point(-2, -3));
    EXPECT_EQ(drag.getOperations(), 3u);
}
