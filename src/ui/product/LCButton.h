#pragma once

#include "ui/widgets/buttons/MouseOverPixmapButton.h"

#include <memory>

namespace UI {

class EnabledController;

/// The product's image button: a labelled image button whose label uses the large font, which shows the
/// pointing hand while the mouse is over it, and which bool parameters named in its layout can enable and
/// disable. Main thread only.
class LCButton : public LabeledMouseOverPixmapButton {
public:
    LCButton(Frame* frame, Window* parent, String name);
    ~LCButton() override;

    void mouseEnter() override;
    void mouseLeave() override;

private:
    std::unique_ptr<EnabledController> enabledController_;
};

} // namespace UI
