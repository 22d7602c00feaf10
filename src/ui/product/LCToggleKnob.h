#pragma once

#include "ui/core/Window.h"

#include <memory>

namespace UI {

class Bitmap;
class EnabledController;
class LCButton;
class LCSnapKnob;
class PixmapKnob;

/// A rate control with a host-sync switch: a free-rate knob and a note-value knob for the same quantity,
/// a small toggle between them, a ring per mode and a shadow. Only the knob and ring of the toggle's
/// mode show. Layouts reach the children by name ("Rate Knob", "Host Sync Rate Knob", "Host Sync Toggle",
/// "Shadow", "Sync Ring", "Non-sync Ring") and bind them. Main thread only.
class LCToggleKnob : public Window {
public:
    static inline const String kSyncIcon{"UI/png/Button/ICO Sync.png"};
    static constexpr std::uint32_t kSyncOnOverlay = 0xFF8CB1ADu;
    static constexpr std::uint32_t kSyncOffOverlay = 0xFF5B605Eu;

    LCToggleKnob(Frame* frame, Window* parent, const String& name);
    ~LCToggleKnob() override;

    /// Shows the children of the toggle's current mode.
    void updateSyncVisibility();

    LCSnapKnob* getHostSyncRateKnob() const { return hostSyncRateKnob_; }
    PixmapKnob* getRateKnob() const { return rateKnob_; }
    LCButton* getHostSyncToggle() const { return hostSyncToggle_; }
    Bitmap* getShadow() const { return shadow_; }
    Bitmap* getSyncRing() const { return syncRing_; }
    Bitmap* getNonSyncRing() const { return nonSyncRing_; }

    void layoutLoaded() override;
    void enabledChanged(bool enabled) override;

private:
    void init();

    LCSnapKnob* hostSyncRateKnob_ = nullptr;
    PixmapKnob* rateKnob_ = nullptr;
    LCButton* hostSyncToggle_ = nullptr;
    Bitmap* shadow_ = nullptr;
    Bitmap* syncRing_ = nullptr;
    Bitmap* nonSyncRing_ = nullptr;
    std::unique_ptr<EnabledController> enabledController_;
};

} // namespace UI
