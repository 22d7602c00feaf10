/*
 * Lets a test drive a UI::Frame without a display. The constructor gives the frame this host, its
 * surface and its draw context and turns painting on; the destructor takes them back, so the frame
 * must outlive the host. Tests read the frame's requests from the public members and steer its
 * answers through key and setScale.
 */
#pragma once

#include "platform/PixelSurface.h"
#include "ui/core/Frame.h"
#include "ui/core/HostWindow.h"
#include "ui/draw/MemoryDrawContext.h"

#include <memory>
#include <set>
#include <vector>

namespace UITest {

/// A host window without a display: a key window whose view is an in-memory surface, recording what the
/// frame asks of it, and owning the memory draw context the frame paints into.
class FakeHostWindow final : public UI::Native::HostWindow {
public:
    explicit FakeHostWindow(UI::Frame& frame, float scale = 1.0f)
        : frame_(frame)
        , scale_(scale)
    {
        frame_.setHostWindow(this);
        frame_.setDrawContext(&view_, &context_);
        frame_.setPaintEnabled(true);
    }
    ~FakeHostWindow() override
    {
        // The members are destroyed after this body has run, so the frame drops its pointers while
        // view_ and context_ still exist.
        frame_.setDrawContext(nullptr, nullptr);
        frame_.setHostWindow(nullptr);
    }

    UI::Frame* getFrame() const override { return &frame_; }
    void* getNativeView() const override { return const_cast<Platform::MemoryPixelSurface*>(&view_); }
    bool isShowing() const override { return true; }
    float getBackingScaleFactor() const override { return scale_; }
    bool isMouseInside() const override { return true; }
    void update() override { ++updates; }
    // Appended in call order and not cleared here; a test that wants only later calls clears the
    // list itself.
    void invalidateRect(const UI::Rect& rect) override { invalidated.push_back(rect); }
    void registerDragTypes(const std::set<String>& typeNames) override { dragTypes = typeNames; }
    bool isKeyWindow() const override { return key; }
    void bringToFront() override { key = true; }
    UI::Point mousePositionInView() const override { return {}; }
    UI::Point viewOriginOnScreen() const override { return {}; }

    void setScale(float scale) { scale_ = scale; }
    UI::MemoryDrawContext& context() { return context_; }

    std::vector<UI::Rect> invalidated;
    std::set<String> dragTypes;
    int updates = 0;
    bool key = true;

private:
    static constexpr int kSurfaceSize = 512;
    UI::Frame& frame_;
    float scale_;
    Platform::MemoryPixelSurface view_{kSurfaceSize, kSurfaceSize};
    UI::MemoryDrawContext context_{String("test Memory DrawContext")};
};

} // namespace UITest
