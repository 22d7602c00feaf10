/*
 * Wraps the developer parameter panel in a native host window that is made once and then shown or
 * hidden on request. create builds the host, hangs a new panel on its frame as root window and
 * only then enables painting. The first open makes the native window from the request and the
 * stored style; a later one just shows it again.
 */
#include "ui/editor/ParamPanelHostWindow.h"

#include "ui/core/Frame.h"
#include "ui/editor/ParamPanel.h"
#include "ui/native/HostWindowBase.h"
#include "ui/native/HostWindowStyle.h"
#include "ui/native/PlatformSupport.h"

namespace UI {

std::unique_ptr<ParamPanelHostWindow> ParamPanelHostWindow::create(Canvas* canvas, void* ownerView,
    const ConsoleCommand::ParamPanelStyle& style, DSP::DSPSetImpl& set, DSP::ParamSetBase& params,
    Util::ConfigFile& config)
{
    std::unique_ptr<Native::HostWindowBase> host(dynamic_cast<Native::HostWindowBase*>(
        Native::getPlatformSupport().createHostWindow(canvas, kHostWindowName, nullptr, &config)));
    // A host without a frame is refused as well; the unique_ptr deletes it on return.
    if (!host || !host->getFrame())
        return nullptr;
    std::unique_ptr<ParamPanelHostWindow> window(new ParamPanelHostWindow(std::move(host), ownerView, style));
    Frame* frame = window->host_->getFrame();
    window->panel_ = new ParamPanel(frame, nullptr, &set, &params, &config);
    frame->setRootWindow(window->panel_);
    frame->setPaintEnabled(true);
    return window;
}

ParamPanelHostWindow::ParamPanelHostWindow(
    std::unique_ptr<Native::HostWindowBase> host, void* ownerView, const ConsoleCommand::ParamPanelStyle& style)
    : host_(std::move(host))
    , ownerView_(ownerView)
    , style_(style)
{
    // Zero or a negative minimum leaves the host window's own limit in place.
    if (style_.minimumWidth > 0)
        host_->minWidth = checked_value<int>(style_.minimumWidth);
    if (style_.minimumHeight > 0)
        host_->minHeight = checked_value<int>(style_.minimumHeight);
}

ParamPanelHostWindow::~ParamPanelHostWindow()
{
    if (host_->isOpened())
        host_->destroy(true);
    // The panel belongs to the frame, which the host window deletes with itself.
}

// Both conditions are needed, since a window hidden by close() can still be opened in the host's
// sense.
bool ParamPanelHostWindow::isOpen() const { return host_->isOpened() && host_->isShowing(); }

void ParamPanelHostWindow::open(const OpenRequest& request)
{
    // Once the window is opened, the request's title, rectangle and flags are ignored.
    if (host_->isOpened()) {
        host_->show(true);
        host_->bringToFront(true, true);
        return;
    }
    Native::HostWindow::PopupOptions options{};
    for (int flag = 0; flag < ConsoleCommand::ParamPanelStyle::kFlagCount; ++flag)
        options[static_cast<std::size_t>(flag)] = style_.flags[flag] ? 1 : 0;
    // Rect takes left, right, top, bottom, so the request's fields are not passed in the usual
    // corner order.
    const Rect rect(request.left, request.right, request.top, request.bottom);
    host_->open(ownerView_, nullptr, request.title, rect, request.maximised, request.showNow,
        Native::HostWindowStyle::fromOptions(options), !request.restoreGeometry, true);
}

void ParamPanelHostWindow::close() { host_->hide(); }

} // namespace UI
