#pragma once

namespace UI {

/// Keeps an animation within a share of one core where its frames are drawn on the processor (an OpenGL
/// driver without acceleration, which draws on threads of its own as well as the caller's). It keeps a
/// running mean of what a frame costs and spaces the frames so that their cost stays within the share.
/// Main thread only.
class FramePacer {
public:
    /// Of one core, what the animation's frames may take together.
    static constexpr double kShare = 0.2;
    static constexpr double kShortestSeconds = 0.032;
    /// Four frames a second, however slow the machine: slower no longer reads as movement.
    static constexpr double kLongestSeconds = 0.25;

    /// The processor time (all threads of the process) that the frame just drawn took.
    void frameDrawn(double processorSeconds);
    /// True when a frame is due at `nowSeconds`; the frame counts as begun then.
    bool isFrameDue(double nowSeconds);
    double intervalSeconds() const;
    double meanFrameSeconds() const { return meanCost_; }

private:
    double meanCost_ = 0.0;
    bool measured_ = false;
    bool started_ = false;
    double lastFrame_ = 0.0;
};

/// True for the name that an OpenGL driver gives its renderer when it draws on the processor.
bool isSoftwareRenderer(const char* rendererName);

} // namespace UI
