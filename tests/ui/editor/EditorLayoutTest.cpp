#include "EditorFixture.h"

#include "ui/draw/Bitmap.h"
#include "ui/draw/DIBits.h"
#include "ui/draw/MemoryDrawContext.h"
#include "ui/draw/PNGEncoder.h"
#include "ui/widgets/Box.h"
#include "ui/widgets/display/Text.h"

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace EditorTest {

namespace {

/// Paints every top window of the frame in order onto black, as the frame's own paint does.
std::shared_ptr<UI::DIBits> paintFrame(UI::Frame& frame)
{
    UI::MemoryDrawContext context(String("editor"));
    const UI::Size size = frame.getSize();
    context.resize(size, 1.0f);
    context.drawRect(UI::Rect(0, size.width - 1, 0, size.height - 1), 1, 0xFF000000u, 255);
    for (UI::Window* window : frame.getTopWindows())
        if (window->isVisible())
            UI::Window::paintWindow(context, window);
    return context.copyToBitmap();
}

void writePNG(const UI::DIBits& bits, const std::string& path)
{
    UI::Bmp::Bitmap planes(static_cast<unsigned>(bits.width), static_cast<unsigned>(bits.height));
    for (int y = 0; y < bits.height; ++y)
        for (int x = 0; x < bits.width; ++x) {
            const std::uint32_t pixel = bits.row(y)[x];
            planes.redRows[y][x] = static_cast<float>((pixel >> 16) & 0xFFu);
            planes.greenRows[y][x] = static_cast<float>((pixel >> 8) & 0xFFu);
            planes.blueRows[y][x] = static_cast<float>(pixel & 0xFFu);
        }
    EXPECT_EQ(UI::encodePNG(String(path.c_str()), planes, false, false, nullptr, nullptr, {}), UI::kPNGWritten);
}

/// Controls a musician works with: everything but grounds, rules, captions and the windows that only hold others.
bool isControl(UI::Window* window)
{
    if (dynamic_cast<UI::Box*>(window) || dynamic_cast<UI::Text*>(window))
        return false;
    return window->getTypeName() != String() || !window->getBoundParameterName().IsEmpty() ||
           window->getDynamicLayout() == UI::Window::DynamicLayout::Full;
}

bool overlap(const UI::Rect& a, const UI::Rect& b)
{
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

} // namespace

TEST_F(Editor, LayoutKeepsEveryControlInsideItsPanelAndApartFromTheOthers)
{
    ASSERT_TRUE(open());
    std::vector<std::string> faults;
    const UI::Rect whole(0, 820, 0, 640);
    std::function<void(UI::Window*, const UI::Rect&)> visit = [&](UI::Window* window, const UI::Rect& bounds) {
        const UI::Rect rect = window->getAbsoluteRect();
        if (!window->isVisible() || rect.width() <= 0)
            return;
        if (rect.left < bounds.left || rect.right > bounds.right || rect.top < bounds.top || rect.bottom > bounds.bottom)
            faults.push_back(std::string(window->getName().c_str()) + " is cut off");
        std::vector<UI::Window*> controls;
        for (UI::Window* inner : window->getChildren())
            if (inner->isVisible() && isControl(inner) && inner->getDynamicLayout() != UI::Window::DynamicLayout::Internal)
                controls.push_back(inner);
        for (std::size_t a = 0; a < controls.size(); ++a)
            for (std::size_t b = a + 1; b < controls.size(); ++b)
                if (overlap(controls[a]->getAbsoluteRect(), controls[b]->getAbsoluteRect()))
                    faults.push_back(std::string(controls[a]->getName().c_str()) + " overlaps " +
                                     controls[b]->getName().c_str());
        for (UI::Window* inner : window->getChildren())
            if (inner->getDynamicLayout() != UI::Window::DynamicLayout::Internal)
                visit(inner, rect);
    };
    for (UI::Window* window : frame().getTopWindows())
        visit(window, whole);
    EXPECT_EQ(faults, std::vector<std::string>{});

    // A picture of the editor for whoever asks for one.
    if (const char* path = std::getenv("TESSALY_EDITOR_SCREENSHOT"))
        writePNG(*paintFrame(frame()), path);
}

} // namespace EditorTest
