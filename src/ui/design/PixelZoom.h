#pragma once

#include "ui/design/DesignMagnifier.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Controller {
class BoolParamConfigFile;
class BoolParamMemory;
class FloatParamConfigFile;
} // namespace Controller

namespace Util {
class ConfigFile;
}

namespace UI {

class CheckBox;
class DIBits;
class MemoryDrawContext;
class SimpleSliderGroup;
class SimpleTimer;

/// The design aid's magnifier: the source frame's back buffer around the mouse, enlarged by a whole factor,
/// with an optional grid and rulers, the colour and position of the measured pixel and the size of a dragged
/// block. Frozen, it keeps its place so the developer can click and drag inside it. It only reads the source
/// frame's pixels. Its four settings live in the settings file it is given. Main thread only.
class PixelZoom : public DesignMagnifier {
public:
    static inline const String kFactorKey{"PixelZoomFactor"};
    static inline const String kRulerSizeKey{"PixelZoomRulerSize"};
    static inline const String kShowGridKey{"PixelZoomShowGrid"};
    static inline const String kShowRulerKey{"PixelZoomShowRuler"};
    static constexpr int kRedrawIntervalMs = 50;
    /// Room the controls take below the magnified pixels, and the margins beside them.
    static constexpr int kControlStripHeight = 115;
    static constexpr int kFitHeightMargin = 119;
    static constexpr int kFitWidthMargin = 8;

    /// `settings` outlives the zoom (the design aid holds it).
    PixelZoom(Frame* frame, Util::ConfigFile* settings);
    ~PixelZoom() override;

    // ---- DesignMagnifier ------------------------------------------------------------------------
    void toggleFreeze() override;
    void setSourceFrame(Frame* frame) override;
    Frame* getSourceFrame() const override { return source_; }
    void appendTabOrder(std::vector<Window*>& order) override;

    void draw(DrawContext& context) override;
    void resized() override;
    bool mouseDown(Point position, std::uint32_t flags) override;
    bool mouseUp(Point position, std::uint32_t flags) override;
    bool rightMouseDown(Point position, std::uint32_t flags) override;
    bool mouseMove(Point position, std::uint32_t flags) override;
    bool mouseWheel(Point position, int delta, std::uint32_t flags) override;

    void executeColorSwatchContextMenu();
    void executeZoomAreaContextMenu();
    /// The five texts the colour menu offers for a colour, in menu order.
    static std::vector<String> colorTexts(std::uint32_t color);

    bool isFrozen() const;
    bool isCircleMode() const { return circleMode_; }
    Frame* getPendingSourceFrame() const { return pendingAlive_.expired() ? nullptr : pendingSource_; }
    const Rect& getSourceArea() const { return sourceArea_; }
    const Rect& getZoomRect() const { return zoomRect_; }
    Point getCurrentPoint() const { return current_; }
    Point getDragPoint() const { return drag_; }
    Point getCentre() const { return centre_; }
    std::uint32_t getReadoutColor() const { return readoutColor_; }
    int getPixelSize() const { return pixelSize_; }
    int zoomFactor() const;
    Controller::FloatParamConfigFile& getFactorParam() const { return *factor_; }

    bool layoutZoomArea(const DIBits& pixels);

private:
    void drawZoomedPixels(DrawContext& context, const DIBits& pixels);
    void drawGrid(DrawContext& context);
    void drawRulers(DrawContext& context);
    void drawMeasurement(DrawContext& context);
    void drawColorReadout(DrawContext& context, const DIBits& pixels);
    void onFreezeChanged(bool frozen);
    void adopt(Frame* frame);
    void onTick();

    Frame* source_ = nullptr;
    Frame* pendingSource_ = nullptr;
    // The pending frame may close before the thaw; only one still alive is taken up then.
    std::weak_ptr<void> pendingAlive_;
    MemoryDrawContext* sourceContext_ = nullptr;
    Util::ConfigFile* settings_ = nullptr;
    std::unique_ptr<Controller::FloatParamConfigFile> factor_;
    SimpleSliderGroup* factorSlider_ = nullptr;
    std::unique_ptr<Controller::FloatParamConfigFile> rulerSize_;
    SimpleSliderGroup* rulerSlider_ = nullptr;
    std::unique_ptr<Controller::BoolParamConfigFile> showGrid_;
    CheckBox* gridBox_ = nullptr;
    std::unique_ptr<Controller::BoolParamConfigFile> showRuler_;
    CheckBox* rulerBox_ = nullptr;
    std::unique_ptr<Controller::BoolParamMemory> freeze_;
    CheckBox* freezeBox_ = nullptr;
    std::unique_ptr<SimpleTimer> timer_;
    std::shared_ptr<DIBits> zoomBitmap_;
    Rect sourceArea_{0, -1, 0, -1};
    Rect zoomRect_{0, -1, 0, -1};
    Point centre_;
    Point current_;
    Point drag_;
    std::uint32_t readoutColor_ = 0;
    bool circleMode_ = false;
    int pixelSize_ = 0;
};

/// Makes the design aid build its magnifier like this one.
void installPixelZoom();

} // namespace UI
