#pragma once

// A canvas with one frame hosted in memory, for driving widgets headless: mouse and key events go in
// through the frame, drawing goes into a context that records every call, and the Option key and the
// screen are whatever the test says.

#include "platform/PixelSurface.h"
#include "support/TestHome.h"
#include "ui/core/Canvas.h"
#include "ui/core/Frame.h"
#include "ui/core/HostWindow.h"
#include "ui/draw/Font.h"
#include "ui/draw/MemoryDrawContext.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace WidgetTest {

/// One drawing call as the widgets made it, in the context's logical coordinates (origin added).
struct DrawCall {
    std::string what; // "line", "rect", "fill", "rounded", "text", "image"
    UI::Rect rect; // lines: left/top is the start, right/bottom the end
    std::uint32_t colour = 0;
    unsigned alpha = 0;
    std::string text;
    UI::Rect clip;
};

/// Records shapes, texts and images instead of drawing them; everything else is the memory context's.
class RecordingContext final : public UI::MemoryDrawContext {
public:
    RecordingContext()
        : MemoryDrawContext(String("widget test Memory DrawContext"))
    {
    }

    void drawRect(const UI::Rect& rect, int style, std::uint32_t colour, std::uint8_t alpha) override
    {
        note(style == 1 ? "fill" : "rect", shifted(rect), colour, alpha);
    }
    void drawRoundedFrame(const UI::Rect& rect, int, int, std::uint32_t colour, std::uint8_t alpha) override
    {
        note("rounded", shifted(rect), colour, alpha);
    }
    void drawLine(UI::Point from, UI::Point to, std::uint32_t colour, bool, std::uint8_t alpha) override
    {
        const UI::Point o = getOrigin();
        note("line", UI::Rect(from.x + o.x, to.x + o.x, from.y + o.y, to.y + o.y), colour, alpha);
    }
    void drawText(UI::Font&, UI::Point point, const String& text, std::uint32_t colour, std::uint8_t alpha) override
    {
        const UI::Point o = getOrigin();
        note("text", UI::Rect(point.x + o.x, point.x + o.x, point.y + o.y, point.y + o.y), colour, alpha);
        calls.back().text = text.c_str();
    }
    void drawTextAligned(UI::Font& font, const UI::Rect&, UI::Point point, const String& text, std::uint32_t colour,
        std::uint8_t alpha, int, int) override
    {
        drawText(font, point, text, colour, alpha);
    }
    void drawImage(UI::Image&, UI::Point point, std::uint8_t alpha) override
    {
        const UI::Point o = getOrigin();
        note("image", UI::Rect(point.x + o.x, point.x + o.x, point.y + o.y, point.y + o.y), 0, alpha);
    }

    std::vector<DrawCall> of(const std::string& what) const
    {
        std::vector<DrawCall> found;
        for (const DrawCall& call : calls)
            if (call.what == what)
                found.push_back(call);
        return found;
    }

    std::vector<DrawCall> calls;

private:
    UI::Rect shifted(const UI::Rect& rect) const { return rect.translated(getOrigin()); }
    void note(const char* what, const UI::Rect& rect, std::uint32_t colour, std::uint8_t alpha)
    {
        calls.push_back({what, rect, colour, alpha, {}, getClip()});
    }
};

/// A key window in memory that owns the recording context, at a chosen place on a chosen screen.
class MemoryHostWindow final : public UI::Native::HostWindow {
public:
    explicit MemoryHostWindow(UI::Frame& frame)
        : frame_(frame)
    {
        frame_.setHostWindow(this);
        frame_.setDrawContext(&view_, &context);
        frame_.setPaintEnabled(true);
    }
    ~MemoryHostWindow() override
    {
        frame_.setDrawContext(nullptr, nullptr);
        frame_.setHostWindow(nullptr);
    }

    UI::Frame* getFrame() const override { return &frame_; }
    void* getNativeView() const override { return const_cast<Platform::MemoryPixelSurface*>(&view_); }
    bool isShowing() const override { return true; }
    float getBackingScaleFactor() const override { return 1.0f; }
    bool isMouseInside() const override { return true; }
    void update() override { }
    void invalidateRect(const UI::Rect&) override { ++invalidations; }
    void registerDragTypes(const std::set<String>&) override { }
    bool isKeyWindow() const override { return true; }
    void bringToFront() override { }
    UI::Point mousePositionInView() const override { return mouse; }
    UI::Point viewOriginOnScreen() const override { return origin; }

    RecordingContext context;
    UI::Point mouse;
    UI::Point origin;
    /// Areas the frame asked to repaint, for tests that check what a change repaints.
    int invalidations = 0;

private:
    UI::Frame& frame_;
    Platform::MemoryPixelSurface view_{256, 256};
};

/// Screen answers of the test's choosing: Option held or not, one screen of a given size.
class TestScreen final : public UI::Native::ScreenQueries {
public:
    TestScreen() { install(this); }
    ~TestScreen() override { install(nullptr); }
    UI::Point mouseScreenLocation() const override { return mouse; }
    bool isCapsLockOn() const override { return false; }
    bool isOptionKeyDown() const override { return optionDown; }

    bool optionDown = false;
    UI::Point mouse;
};

/// A canvas and a 256 x 256 frame shown in memory.
class WidgetHost : public ::testing::Test {
protected:
    WidgetHost()
    {
        canvas = std::make_unique<UI::Canvas>(
            String("Tessaly"), 1000, 0, String(), String("UI/Layout"), UI::Canvas::WidthCacheOption{});
        frame = std::make_unique<UI::Frame>(
            canvas.get(), nullptr, nullptr, UI::Point(), String("test"), UI::Rect(0, 255, 0, 255));
        host = std::make_unique<MemoryHostWindow>(*frame);
    }
    ~WidgetHost() override
    {
        host.reset();
        frame.reset();
        canvas.reset();
    }

    bool press(UI::Point p, std::uint32_t flags = 0)
    {
        return frame->dispatchMouseEvent(UI::Frame::LeftDown, p, flags, 0);
    }
    bool release(UI::Point p, std::uint32_t flags = 0)
    {
        return frame->dispatchMouseEvent(UI::Frame::LeftUp, p, flags, 0);
    }
    bool move(UI::Point p) { return frame->dispatchMouseEvent(UI::Frame::MouseMove, p, UI::Frame::LeftButtonFlag, 0); }
    bool click(UI::Point p)
    {
        const bool handled = press(p);
        release(p);
        return handled;
    }
    bool keyDown(std::uint32_t key, std::uint32_t flags = 0, bool repeat = false)
    {
        return frame->dispatchKeyEvent(UI::Frame::KeyDown, key, 0, flags, repeat);
    }
    bool keyUp(std::uint32_t key) { return frame->dispatchKeyEvent(UI::Frame::KeyUp, key, 0, 0, false); }

    /// Font 0 as a real face, DejaVu Sans at 11 pixels, so that texts measure; 1 anti-aliases it.
    void useTextFont(std::uint32_t antialiasMode = 0)
    {
        UI::FontSpec spec;
        spec.family = String("DejaVu Sans");
        spec.size = 11.0f;
        spec.antialiasMode = antialiasMode;
        canvas->createFont(0, spec);
    }

    /// Draws one window the way the frame would, with the context's origin at its position.
    template <typename W> void drawWindow(W& window)
    {
        RecordingContext& context = host->context;
        context.resize(UI::Size(256, 256), 1.0f);
        context.calls.clear();
        context.setOrigin(window.getAbsolutePosition());
        window.draw(context);
    }

    TestSupport::TestHome home;
    TestScreen screen;
    std::unique_ptr<UI::Canvas> canvas;
    std::unique_ptr<UI::Frame> frame;
    std::unique_ptr<MemoryHostWindow> host;
};

} // namespace WidgetTest

#include "platform/HeadlessWindowSystem.h"
#include "platform/RunLoop.h"
#include "support/ManualClock.h"
#include "ui/draw/Font.h"
#include "ui/native/PlatformSupport.h"

namespace WidgetTest {

/// The widget host on the headless window system: host windows that widgets make for themselves (popup
/// lists) are real ones of that system, the inline editor answers from the system's script, and font 0
/// is a real face so that texts measure.
class HeadlessWidgetHost : public WidgetHost {
protected:
    HeadlessWidgetHost()
    {
        Platform::WindowSystem::install(&system);
        UI::Native::initializePlatformSupport();
        useTextFont();
        host->origin = UI::Point(100, 100);
    }
    ~HeadlessWidgetHost() override
    {
        UI::Native::noteCurrentEventModifiers(0);
        host.reset();
        frame.reset();
        pump();
        Platform::WindowSystem::install(nullptr);
    }

    void pump() { Platform::RunLoop::shared().pump(); }
    /// Option held in the event being handled, as the frame view records it.
    void holdOption(bool held)
    {
        screen.optionDown = held;
        UI::Native::noteCurrentEventModifiers(held ? Platform::ModifierOption : 0u);
    }
    /// The inline editor's next answer: the typed text, or a cancel.
    void answerEditor(const char* typed)
    {
        Platform::ModalAnswer answer;
        answer.cancelled = typed == nullptr;
        answer.text = typed ? typed : "";
        system.scriptAnswer(answer);
    }

    TestSupport::ManualClock clock{&Platform::RunLoop::shared()};
    Platform::HeadlessWindowSystem system{Platform::RunLoop::shared()};
};

} // namespace WidgetTest
