/*
 * Turns each kind of question into a list of button labels, has it answered, and maps the picked
 * index back to yes or no. The public helpers check for a display, open a scope for test
 * automation and call runAlert, which takes its labels from alertButtons and its index from
 * pickButton. The label order and the index tests in runAlert depend on each other and must change
 * together. The last functions set a window's opacity from a fade value.
 */
#include "ui/native/Alerts.h"

#include "base/SystemInfo.h"
#include "base/TestAutomationEvents.h"
#include "platform/WindowSystem.h"
#include "ui/native/HVFrameView.h"
#include "ui/native/PlatformSupport.h"
#include "ui/native/modal/AlertSession.h"

namespace UI::Native {

namespace {
// 51 / 255 is exactly 0.2, so the floor joins the linear part without a jump.
constexpr unsigned char kFadeFloor = 51;
constexpr float kFadeFloorOpacity = 0.2f;

/// The window system to show a box on, or null when there is nothing to show it on.
Platform::WindowSystem* alertSystem()
{
    Platform::WindowSystem* system = Platform::WindowSystem::get();
    if (!system)
        return nullptr;
    // A headless system passes without a GUI session, because it can answer boxes with no screen.
    if (!system->isHeadless() && !Util::IsGuiSessionAvailable())
        return nullptr;
    return system;
}

/// The button picked; -1 when the box was cancelled without a button.
int pickButton(Platform::WindowSystem& system, const String& title, const String& message, unsigned style,
    const std::vector<std::string>& buttons)
{
    Platform::ModalRequest request;
    request.kind = Platform::ModalRequest::Kind::Alert;
    request.title = title.ToStdString();
    request.message = message.ToStdString();
    request.choices = buttons;
    Platform::ModalAnswer answer;
    // The window system gets the first chance to answer; a panel is run here only when it
    // declines.
    if (system.answerModal(request, answer)) {
        // An index outside the button list counts as cancelled, so callers see either -1 or a
        // valid position.
        if (answer.cancelled || answer.choice < 0 || static_cast<std::size_t>(answer.choice) >= buttons.size())
            return -1;
        return answer.choice;
    }
    AlertSession session(system, message, alertStyleFor(style), buttons);
    session.setTitle(title);
    return session.run();
}
} // namespace

AlertStyle alertStyleFor(unsigned styleIndex)
{
    switch (styleIndex) {
    case 0:
    case 3:
    case 4:
        return AlertStyle::Informational;
    case 1:
        return AlertStyle::Critical;
    default:
        return AlertStyle::Warning;
    }
}

std::vector<std::string> alertButtons(bool okCancel, bool yesNo, bool positiveFirst, bool withCancelledOut, bool retry)
{
    if (yesNo || retry)
        okCancel = true;
    std::vector<std::string> buttons;
    // Here "Cancel" takes index 1 and "No" index 2, and positiveFirst has no influence; runAlert
    // relies on these positions.
    if (yesNo && withCancelledOut)
        buttons = {"Yes", "Cancel", "No"};
    else if (yesNo)
        buttons = positiveFirst ? std::vector<std::string>{"Yes", "No"} : std::vector<std::string>{"No", "Yes"};
    else if (okCancel)
        buttons = positiveFirst ? std::vector<std::string>{"OK", "Cancel"} : std::vector<std::string>{"Cancel", "OK"};
    else
        buttons = {"OK"};
    if (retry) {
        buttons.push_back("Retry");
        buttons.push_back("Cancel");
    }
    return buttons;
}

bool runAlert(const String& message, unsigned style, bool okCancel, bool yesNo, bool positiveFirst, bool* cancelledOut,
    bool retry)
{
    return runAlert(String(), message, style, okCancel, yesNo, positiveFirst, cancelledOut, retry);
}

bool runAlert(const String& title, const String& message, unsigned style, bool okCancel, bool yesNo, bool positiveFirst,
    bool* cancelledOut, bool retry)
{
    Platform::WindowSystem* system = alertSystem();
    // With no display the answer is a plain no: cancelledOut is set to false, so the caller does
    // not take it for a cancel.
    if (!system) {
        if (cancelledOut)
            *cancelledOut = false;
        return false;
    }
    const std::vector<std::string> buttons
        = alertButtons(okCancel, yesNo, positiveFirst, cancelledOut != nullptr, retry);
    const int picked = pickButton(*system, title, message, style, buttons);
    // For a yes/no question, 0 is "Yes" and 2 is "No"; 1 and the -1 of a box closed without a
    // button both report a cancel. All but "Yes" return false.
    if (cancelledOut) {
        *cancelledOut = picked != 0 && picked != 2;
        return picked == 0;
    }
    // A box closed without any button (a cancelled script) answers no, whatever the order.
    if (picked < 0)
        return false;
    // The first button is the positive one only when positiveFirst is set. With {"No", "Yes"},
    // picking 1 gives false == false, hence true, and picking 0 gives true == false, hence false.
    return (picked == 0) == positiveFirst;
}

void showMessageBox(void*, const String& title, const String& message, unsigned, unsigned style)
{
    // Checked before the scope opens, so that a box that is not shown is not reported to test
    // automation either.
    if (!alertSystem())
        return;
    TestAutomation::DialogScope scope(title, message);
    runAlert(title, message, style, false, false, true, nullptr, false);
}

bool askOkCancel(void*, const String& title, const String& message, bool negativeDefault, unsigned, unsigned style)
{
    if (!alertSystem())
        return false;
    // The scope lives until the function returns, so it spans the whole time the box is up.
    TestAutomation::DialogScope scope(title, message);
    return runAlert(title, message, style, true, false, !negativeDefault, nullptr, false);
}

bool askYesNo(void*, const String& title, const String& message, bool negativeDefault, unsigned, unsigned style)
{
    if (!alertSystem())
        return false;
    TestAutomation::DialogScope scope(title, message);
    // The first button is the default, so negativeDefault is passed on inverted as positiveFirst.
    return runAlert(title, message, style, true, true, !negativeDefault, nullptr, false);
}

float windowOpacityFor(unsigned char alpha)
{
    // 50 gives 0.2, 51 gives 0.2 as well, and 128 gives about 0.502.
    return alpha < kFadeFloor ? kFadeFloorOpacity : static_cast<float>(alpha) / 255.0f;
}

void setWindowAlpha(void* view, unsigned char alpha)
{
    if (platformKind() != kPlatformKind)
        return;
    if (HVFrameView* frameView = HVFrameView::fromNativeView(view))
        if (Platform::NativeWindow* window = frameView->getNativeWindow())
            window->setOpacity(windowOpacityFor(alpha));
}

} // namespace UI::Native
