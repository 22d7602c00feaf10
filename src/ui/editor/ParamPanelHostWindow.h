#pragma once

#include "plugin/console/EditorSurface.h"

#include <memory>

namespace UI {

class Canvas;
class ParamPanel;
namespace Native {
class HostWindowBase;
}

/// The developer parameter panel in a host window of its own, as the console opens and closes it: made once,
/// then shown and hidden in turn, keeping its edits. Its geometry is saved in the instance's settings under
/// "ParamPanel HostWindow". Main thread, inside the canvas's UI code token.
class ParamPanelHostWindow final : public ConsoleCommand::ParamPanelWindow {
public:
    static inline const String kHostWindowName{"ParamPanel HostWindow"};

    /// Null when no host window can be made (no window system).
    static std::unique_ptr<ParamPanelHostWindow> create(Canvas* canvas, void* ownerView,
        const ConsoleCommand::ParamPanelStyle& style, DSP::DSPSetImpl& set, DSP::ParamSetBase& params,
        Util::ConfigFile& config);
    ~ParamPanelHostWindow() override;

    bool isOpen() const override;
    void open(const OpenRequest& request) override;
    void close() override;

    ParamPanel* getPanel() const { return panel_; }
    Native::HostWindowBase* getHostWindow() const { return host_.get(); }

private:
    ParamPanelHostWindow(
        std::unique_ptr<Native::HostWindowBase> host, void* ownerView, const ConsoleCommand::ParamPanelStyle& style);

    std::unique_ptr<Native::HostWindowBase> host_;
    void* ownerView_ = nullptr;
    ConsoleCommand::ParamPanelStyle style_;
    ParamPanel* panel_ = nullptr;
};

} // namespace UI
