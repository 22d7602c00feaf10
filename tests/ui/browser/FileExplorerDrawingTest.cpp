#include "BrowserFixture.h"

#include "ui/browser/FileExplorerView.h"
#include "ui/draw/DIBits.h"
#include "ui/draw/MemoryDrawContext.h"

#include <filesystem>

namespace {

namespace fs = std::filesystem;

/// Notes the texts and bitmaps drawn, at the points given, in the view's coordinates.
class NotingContext final : public UI::MemoryDrawContext {
public:
    NotingContext()
        : MemoryDrawContext(String("noting"))
    {
        resize(UI::Size(400, 300), 1.0f);
    }
    void drawText(UI::Font&, UI::Point point, const String& text, std::uint32_t, std::uint8_t) override
    {
        texts.emplace_back(text.ToStdString(), point);
    }
    void drawBitmap(const UI::DIBits& bits, const UI::Rect&, UI::Point destination, std::uint8_t) override
    {
        bitmaps.emplace_back(&bits, destination);
    }
    UI::Point textAt(const std::string& text) const
    {
        for (const auto& [drawn, point] : texts)
            if (drawn == text)
                return point;
        ADD_FAILURE() << "no text " << text;
        return {};
    }
    std::vector<std::pair<std::string, UI::Point>> texts;
    std::vector<std::pair<const UI::DIBits*, UI::Point>> bitmaps;
};

std::shared_ptr<UI::DIBits> icon(int width, int height)
{
    return UI::DIBits::create(UI::Size(width, height), 0xFF808080u);
}

class ExplorerDrawing : public BrowserTest::BrowserFixture {
protected:
    UI::FileExplorerView& open(std::shared_ptr<UI::DIBits> specialIcon)
    {
        view = new UI::FileExplorerView(frame.get(), nullptr, String("Explorer"), nullptr, String(), String(),
            collapsed, nullptr, expanded, icon(11, 11), nullptr, folderIcon, false);
        view->addSpecialEntry(String("<Default>"), specialIcon, nullptr);
        view->addSpecialEntry(String("<Both>"), icon(10, 10), icon(10, 10));
        view->setRect(0, 0, 300, 100);
        view->rescan(String(root));
        return *view;
    }
    void paint(NotingContext& context) { view->draw(context); }

    std::string root = presetFolder();
    std::shared_ptr<UI::DIBits> collapsed = icon(9, 9);
    std::shared_ptr<UI::DIBits> expanded = icon(9, 9);
    std::shared_ptr<UI::DIBits> folderIcon = icon(14, 12);
    UI::FileExplorerView* view = nullptr;
};

TEST_F(ExplorerDrawing, IndentsByLevelAndDrawsOnlyTheRowsInView)
{
    fs::create_directories(root + "/Outer/Inner");
    for (int n = 0; n < 8; ++n)
        ASSERT_TRUE(TestSupport::writeFile(root + "/Outer/Inner/p" + std::to_string(n) + ".xml", "x"));
    open(icon(10, 10));
    view->getModel().setExpanded(String(root + "/Outer"), true);
    view->getModel().setExpanded(String(root + "/Outer/Inner"), true);
    view->refresh();
    view->flaggedPath = String(root + "/Outer/Inner/p0.xml");
    NotingContext context;
    paint(context);
    // Rows: two special entries, Outer, Inner, p0..p7; 100 pixels show six of them.
    EXPECT_EQ(context.texts.size(), 6u);
    const int levelPx = 11 + 2;
    EXPECT_EQ(context.textAt("Inner").x - context.textAt("Outer").x, levelPx);
    EXPECT_EQ(context.textAt("Outer").x, 11 + 1 + 14 + 6) << "after the arrow box and the folder icon";
    EXPECT_EQ(context.textAt("*p0").x, 2 * levelPx + 3) << "the flagged row is starred";
    EXPECT_EQ(context.textAt("<Default>").x, 3) << "an entry with one icon of two shows none";
    EXPECT_EQ(context.textAt("<Both>").x, 3 + 10 + 5) << "an entry with both shows its icon and then its text";
    std::vector<int> arrowXs;
    for (const auto& [bits, at] : context.bitmaps)
        if (bits == expanded.get())
            arrowXs.push_back(at.x);
    EXPECT_EQ(arrowXs, (std::vector<int>{4, 4 + levelPx}));
}

} // namespace
