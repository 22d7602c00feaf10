#pragma once

#include "base/String.h"

#include <string>
#include <vector>

// Message boxes and questions, drawn as modal panels of our own, and the fade of a view's window. Without
// a display a message box is skipped and a question answers false; a window system that answers modal
// questions itself (the headless one) is asked instead. Every shown box is reported to test automation.
// Main thread.
namespace UI::Native {

/// How a box looks, by the toolkit's index: 0, 3 and 4 informational, 1 critical, 2 warning; anything
/// else keeps the default (warning) look.
enum class AlertStyle { Warning, Informational, Critical };
AlertStyle alertStyleFor(unsigned styleIndex);

/// One "OK" button. The owner and flags are not used here; the title goes only to test automation.
void showMessageBox(void* owner, const String& title, const String& message, unsigned flags, unsigned style);
/// True for "OK"; with `negativeDefault` "Cancel" is the default button.
bool askOkCancel(
    void* owner, const String& title, const String& message, bool negativeDefault, unsigned unused, unsigned style);
/// True for "Yes"; with `negativeDefault` "No" is the default button.
bool askYesNo(
    void* owner, const String& title, const String& message, bool negativeDefault, unsigned unused, unsigned style);

/// The buttons of a box in the order added; the first is the default and sits at the right.
std::vector<std::string> alertButtons(bool okCancel, bool yesNo, bool positiveFirst, bool withCancelledOut, bool retry);
/// The common body. `cancelledOut`, when given, tells "Cancel" from "No" of a yes/no question.
bool runAlert(const String& message, unsigned style, bool okCancel, bool yesNo, bool positiveFirst, bool* cancelledOut,
    bool retry);
/// The same with the title that test automation and a scripted window system are told.
bool runAlert(const String& title, const String& message, unsigned style, bool okCancel, bool yesNo, bool positiveFirst,
    bool* cancelledOut, bool retry);

/// The opacity a window gets for a fade value: 0.2 below 51, else alpha / 255.
float windowOpacityFor(unsigned char alpha);
void setWindowAlpha(void* view, unsigned char alpha);

} // namespace UI::Native
