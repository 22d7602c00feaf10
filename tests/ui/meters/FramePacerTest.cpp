/*
 * Checks how the pacer turns the cost of drawing into a time between frames, and which renderer
 * names count as software. frameDrawn() feeds a running mean, and intervalSeconds() and
 * isFrameDue() follow from it.
 */
#include "ui/meters/FramePacer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(FramePacer, SpacesFramesSoThatTheirCostStaysWithinTheShareOfACore)
{
    struct Case {
        double frameCost;
        double interval; // cost / share, within 32 to 250 ms
    };
    // The share is 0.2: a cost of 0.01 s gives 0.01 / 0.2 = 0.05 s. 0.004 gives 0.02 and is raised
    // to 0.032, 0.5 gives 2.5 and is cut to 0.25.
    for (const Case& c : {Case{0.0, 0.032}, {0.004, 0.032}, {0.01, 0.05}, {0.02, 0.1}, {0.04, 0.2}, {0.5, 0.25}}) {
        UI::FramePacer pacer;
        pacer.frameDrawn(c.frameCost);
        EXPECT_NEAR(pacer.intervalSeconds(), c.interval, 1e-9) << c.frameCost;
        // Ticks of a 32 ms timer over ten seconds: frames come at the interval, or at the first tick after.
        int frames = 0;
        for (int tick = 0; tick < 10000 / 32; ++tick)
            if (pacer.isFrameDue(tick * 0.032))
                ++frames;
        EXPECT_GE(frames, static_cast<int>(10.0 / (c.interval + 0.032))) << c.frameCost;
        EXPECT_LE(frames, static_cast<int>(10.0 / std::max(c.interval - 0.008, 0.032)) + 1) << c.frameCost;
    }
}

TEST(FramePacer, OneSlowFrameMovesTheRateOnlyALittle)
{
    UI::FramePacer pacer;
    for (int frame = 0; frame < 20; ++frame)
        pacer.frameDrawn(0.01);
    pacer.frameDrawn(0.2);
    // The newest frame counts for an eighth: 0.01 + 0.19 / 8 = 0.03375, which over the share of
    // 0.2 gives about 0.169 s.
    EXPECT_NEAR(pacer.meanFrameSeconds(), 0.01 + (0.2 - 0.01) / 8, 1e-9);
    EXPECT_LT(pacer.intervalSeconds(), 0.2);
}

TEST(FramePacer, KnowsTheRenderersThatDrawOnTheProcessor)
{
    struct Case {
        const char* name;
        bool software;
    };
    // LLVM in a name does not settle it, as a hardware driver reports it too. An empty name and
    // null do not count as software.
    for (const Case& c : {Case{"llvmpipe (LLVM 15.0.6, 256 bits)", true}, {"softpipe", true},
             {"Mesa DRI Intel(R) UHD Graphics 620 (KBL GT2)", false}, {"Software Rasterizer", true},
             {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49)", false},
             {"NVIDIA GeForce GTX 1060/PCIe/SSE2", false}, {"", false}, {nullptr, false}})
        EXPECT_EQ(UI::isSoftwareRenderer(c.name), c.software) << (c.name ? c.name : "null");
}

} // namespace
