// The X11 back end against a real server: ctest runs this program under tests/support/with-xvfb, and
// input comes from xdotool, as a user's would. Without a display every test here is skipped.

#include "platform/PixelMemory.h"
#include "platform/RunLoop.h"
#include "platform/WindowSystem.h"
#include "support/CommandOutput.h"
#include "support/LibraryAllocations.h"
#include "support/WindowManager.h"
#include "support/XwdCapture.h"

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <future>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Platform::NativeWindow;
using Platform::WindowEvent;
using Platform::WindowRect;
using TestSupport::commandOutput;
using Type = WindowEvent::Type;

// Generous: a loaded machine's server may be slow, and a test only waits this long when it fails.
constexpr int kWaitMs = 5000;

std::string hex(std::uintptr_t id) { return std::to_string(id); }

using TestSupport::captureWithXwd;

class X11WindowSystemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X display; run under tests/support/with-xvfb";
        system = Platform::openX11WindowSystem(loop);
        ASSERT_TRUE(system) << "the display has no usable 24-bit visual";
    }

    /// Turns the loop until `done` holds; false when it never does.
    bool pumpUntil(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            system->processEvents(20);
        }
        return true;
    }

    /// Runs an outside tool while the loop keeps serving our windows and the clipboard.
    std::string runWhilePumping(const std::string& command)
    {
        // What was asked of the server before the command starts must have reached it first.
        system->processEvents(0);
        auto output = std::async(std::launch::async, [command] { return commandOutput(command); });
        while (output.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
            system->processEvents(10);
        return output.get();
    }

    /// A window that records what it hears.
    std::unique_ptr<NativeWindow> makeWindow(
        NativeWindow::Kind kind, WindowRect rect, std::vector<WindowEvent>& heard, std::uintptr_t parent = 0)
    {
        NativeWindow::Options options;
        options.kind = kind;
        options.rect = rect;
        options.title = "Tessaly window test";
        options.parentHandle = parent;
        auto window = system->createWindow(options);
        if (window)
            window->setEventHandler([&heard](const WindowEvent& e) { heard.push_back(e); });
        return window;
    }

    std::unique_ptr<NativeWindow> showWindow(
        NativeWindow::Kind kind, WindowRect rect, std::vector<WindowEvent>& heard, std::uintptr_t parent = 0)
    {
        auto window = makeWindow(kind, rect, heard, parent);
        if (!window)
            return window;
        window->setVisible(true, true);
        NativeWindow* shown = window.get();
        const bool exposed = pumpUntil([&] {
            for (const auto& e : heard)
                if (e.type == Type::Expose)
                    return true;
            return false;
        });
        EXPECT_TRUE(exposed && shown->isViewable());
        return window;
    }

    /// Two windows side by side for drags from the first onto the second, which takes drops of `type`.
    struct DragWindows {
        std::unique_ptr<NativeWindow> source;
        std::unique_ptr<NativeWindow> target;
    };
    DragWindows showDragWindows(
        std::vector<WindowEvent>& sourceHeard, std::vector<WindowEvent>& targetHeard, const std::string& type)
    {
        DragWindows windows{showWindow(NativeWindow::Kind::Titled, {100, 100, 150, 150}, sourceHeard),
            showWindow(NativeWindow::Kind::Titled, {400, 100, 200, 150}, targetHeard)};
        if (windows.target)
            windows.target->setDropTypes({type});
        return windows;
    }

    /// The target answers copy to every drag and drop, and records what it hears.
    static void takeEveryDragAsCopy(NativeWindow& target, std::vector<WindowEvent>& heard)
    {
        target.setEventHandler([&target, &heard](const WindowEvent& e) {
            heard.push_back(e);
            if (e.type == Type::DragEnter || e.type == Type::DragMotion || e.type == Type::Drop)
                target.answerDrag(Platform::DragCopy);
        });
    }

    static std::vector<WindowEvent> ofType(const std::vector<WindowEvent>& heard, Type type)
    {
        std::vector<WindowEvent> found;
        for (const auto& e : heard)
            if (e.type == type)
                found.push_back(e);
        return found;
    }

    Platform::RunLoop loop;
    std::unique_ptr<Platform::WindowSystem> system;
};

TEST_F(X11WindowSystemTest, BackBuffersLiveInMemoryTheServerReadsAndShowExactly)
{
    // While a connection that can share memory is open, back buffers come from shared segments, and what
    // a window shows from one equals the pixels, also for a padded stride and a span away from the corner.
    constexpr int kStride = 48, kWidth = 41, kHeight = 29;
    auto* words = static_cast<std::uint32_t*>(Platform::allocatePixelMemory(kStride * kHeight * 4));
    int segment = -1;
    const void* start = nullptr;
    EXPECT_TRUE(Platform::findSharedPixelSegment(words + 100, segment, start));
    EXPECT_EQ(start, words);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kStride; ++x)
            words[y * kStride + x]
                = 0xFF000000u | std::uint32_t(x * 6) << 16 | std::uint32_t(y * 8) << 8 | std::uint32_t(x ^ y);
    std::vector<WindowEvent> heard;
    auto window = showWindow(NativeWindow::Kind::Popup, {60, 60, kWidth, kHeight}, heard);
    ASSERT_TRUE(window);
    const Platform::PixelBlock block{words, kStride, kWidth, kHeight};
    Platform::MemoryPixelSurface expected(kWidth, kHeight);
    for (Platform::PixelSurface* surface :
        {static_cast<Platform::PixelSurface*>(window.get()), static_cast<Platform::PixelSurface*>(&expected)}) {
        ASSERT_TRUE(surface->showPixels(block, 0, 0, kWidth, kHeight, 0, 0));
        ASSERT_TRUE(surface->showPixels(block, 5, 7, 20, 11, 13, 9));
    }
    std::vector<std::uint32_t> wanted, readBack;
    ASSERT_TRUE(expected.readPixels(0, 0, kWidth, kHeight, wanted));
    ASSERT_TRUE(window->readPixels(0, 0, kWidth, kHeight, readBack));
    EXPECT_EQ(readBack, wanted);
    window.reset();
    Platform::releasePixelMemory(words);

    // Without a connection, buffers come from the heap.
    system.reset();
    void* plain = Platform::allocatePixelMemory(64);
    EXPECT_FALSE(Platform::findSharedPixelSegment(plain, segment, start));
    Platform::releasePixelMemory(plain);
}

TEST_F(X11WindowSystemTest, EventsThatArriveDuringAPresentAreDeliveredWithoutFurtherEvents)
{
    // A present through shared memory waits for the server, and Xlib keeps whatever events came with the
    // answer. The connection then has nothing more to read, so an exposure or a click that came that way
    // must still reach its window by the loop alone, as a host drives it: a descriptor to wait on and a
    // pump. (Until the next event came, an uncovered editor stayed black and a click waited unheard.)
    constexpr int kSize = 64;
    auto* words = static_cast<std::uint32_t*>(Platform::allocatePixelMemory(kSize * kSize * 4));
    std::fill(words, words + kSize * kSize, 0xFF336699u);
    std::vector<WindowEvent> heard;
    auto window = showWindow(NativeWindow::Kind::Popup, {300, 300, kSize, kSize}, heard);
    ASSERT_TRUE(window);
    Platform::RunLoop otherLoop;
    auto other = Platform::openX11WindowSystem(otherLoop);
    ASSERT_TRUE(other);
    NativeWindow::Options options;
    options.kind = NativeWindow::Kind::Popup;
    options.rect = {310, 310, 20, 20};
    auto cover = other->createWindow(options);
    ASSERT_TRUE(cover);
    commandOutput("xdotool mousemove --sync 340 340");
    const auto settle = [&] {
        for (int turn = 0; turn < 5; ++turn)
            system->processEvents(10);
        heard.clear();
    };

    struct Case {
        const char* what;
        std::function<void()> send; ///< returns once the server has sent us the events
        Type expected;
    } const cases[] = {
        {"another client's window goes off ours",
            [&] {
                cover->setVisible(true, false);
                (void)other->getPointerPosition();
                settle();
                cover->setVisible(false, false);
                (void)other->getPointerPosition();
            },
            Type::Expose},
        {"a click", [&] { commandOutput("xdotool click 1"); }, Type::ButtonDown},
    };
    for (const Case& c : cases) {
        settle();
        c.send();
        ASSERT_TRUE(window->showPixels({words, kSize, kSize, kSize}, 0, 0, kSize, kSize, 0, 0));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        while (ofType(heard, c.expected).empty() && std::chrono::steady_clock::now() < deadline) {
            pollfd due{loop.descriptor(), POLLIN, 0};
            poll(&due, 1, 20);
            loop.pump();
        }
        EXPECT_FALSE(ofType(heard, c.expected).empty()) << c.what << ": it stayed in Xlib's queue";
    }
    cover.reset();
    other.reset();
    window.reset();
    Platform::releasePixelMemory(words);
}

TEST_F(X11WindowSystemTest, AWindowTransientForAnEmbeddedViewNamesTheTopLevelThatHoldsIt)
{
    // A manager keeps a transient window over the top-level it names; an editor's view embedded in the
    // host's window is no window it manages, so the host's is named in its place.
    std::vector<WindowEvent> heard, viewHeard, panelHeard;
    auto host = showWindow(NativeWindow::Kind::Titled, {100, 100, 300, 200}, heard);
    ASSERT_TRUE(host);
    auto view = showWindow(NativeWindow::Kind::Child, {0, 0, 300, 200}, viewHeard, host->getHandle());
    ASSERT_TRUE(view);
    auto panel = makeWindow(NativeWindow::Kind::Panel, {420, 100, 100, 100}, panelHeard);
    ASSERT_TRUE(panel);
    for (NativeWindow* owner : {view.get(), host.get()}) {
        panel->setTransientFor(owner);
        const std::string said = runWhilePumping("xprop -id " + hex(panel->getHandle()) + " WM_TRANSIENT_FOR");
        ASSERT_NE(said.find("# 0x"), std::string::npos) << said;
        const auto named = std::stoul(said.substr(said.find("# 0x") + 2), nullptr, 16);
        EXPECT_EQ(named, host->getHandle()) << said;
    }
}

TEST_F(X11WindowSystemTest, EmbeddedWindowShowsTheBufferOpaqueAndSurvivesItsParent)
{
    // The host is another client: a second connection with a window of its own.
    auto host = Platform::openX11WindowSystem(loop);
    ASSERT_TRUE(host);
    std::vector<WindowEvent> heard;
    NativeWindow::Options hostOptions;
    hostOptions.rect = {40, 30, 200, 160};
    auto hostWindow = host->createWindow(hostOptions);
    ASSERT_TRUE(hostWindow);
    hostWindow->setVisible(true, false);
    auto child = showWindow(NativeWindow::Kind::Child, {10, 20, 37, 23}, heard, hostWindow->getHandle());
    ASSERT_TRUE(child);
    EXPECT_EQ(child->getScreenOrigin(), (Platform::WindowPoint{50, 50}));

    // A block with a padded stride and every kind of alpha, shown in two pieces.
    constexpr int kStride = 41, kWidth = 37, kHeight = 23;
    std::vector<std::uint32_t> words(kStride * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kStride; ++x)
            words[y * kStride + x] = std::uint32_t((x * 37 + y * 11) & 0xFF) << 24 | std::uint32_t(x * 6) << 16
                | std::uint32_t(y * 10) << 8 | std::uint32_t((x ^ y) * 5 & 0xFF);
    const Platform::PixelBlock block{words.data(), kStride, kWidth, kHeight};
    Platform::MemoryPixelSurface expected(kWidth, kHeight);
    for (Platform::PixelSurface* surface :
        {static_cast<Platform::PixelSurface*>(child.get()), static_cast<Platform::PixelSurface*>(&expected)}) {
        ASSERT_TRUE(surface->showPixels(block, 0, 0, kWidth, 12, 0, 0));
        ASSERT_TRUE(surface->showPixels(block, 0, 12, kWidth, 20, 0, 12));
    }
    std::vector<std::uint32_t> wanted, readBack;
    ASSERT_TRUE(expected.readPixels(0, 0, kWidth, kHeight, wanted));
    ASSERT_TRUE(child->readPixels(0, 0, kWidth, kHeight, readBack));
    EXPECT_EQ(readBack, wanted);
    int width = 0, height = 0;
    const std::vector<std::uint32_t> shown = captureWithXwd(child->getHandle(), width, height);
    ASSERT_EQ(width, kWidth);
    ASSERT_EQ(height, kHeight);
    EXPECT_EQ(shown, wanted);

    // The host destroys its window first, as hosts do; we hear of it, and nothing we do afterwards
    // ends the process.
    hostWindow.reset();
    ASSERT_TRUE(pumpUntil([&] { return !ofType(heard, Type::ParentDestroyed).empty(); }));
    EXPECT_FALSE(child->isViewable());
    EXPECT_FALSE(child->showPixels(block, 0, 0, kWidth, kHeight, 0, 0));
    child->setRect({0, 0, 50, 50});
    child->setVisible(false, false);
    child.reset();
    system->processEvents(0);
    // And a child of a window that is gone already is not made at all.
    NativeWindow::Options orphan;
    orphan.kind = NativeWindow::Kind::Child;
    orphan.rect = {0, 0, 10, 10};
    orphan.parentHandle = 0x7FFFFFF;
    EXPECT_FALSE(system->createWindow(orphan));
}

TEST_F(X11WindowSystemTest, ClicksCountAndWheelNotchesAreOneHundredTwenty)
{
    std::vector<WindowEvent> heard;
    auto window = showWindow(NativeWindow::Kind::Titled, {100, 80, 200, 150}, heard);
    ASSERT_TRUE(window);
    heard.clear();
    commandOutput("xdotool mousemove --sync 130 100 click --repeat 3 --delay 60 1 click 4 click 5 click 7 "
                  "mousemove --sync 160 120 click 3");
    ASSERT_TRUE(pumpUntil([&] { return ofType(heard, Type::ButtonUp).size() == 4; }));
    std::vector<int> counts;
    for (const auto& e : ofType(heard, Type::ButtonDown)) {
        counts.push_back(e.clickCount);
        if (e.button == WindowEvent::LeftButton) {
            EXPECT_EQ(e.x, 30);
            EXPECT_EQ(e.y, 20);
        }
    }
    // The third press of a triple click counts 3: odd counts are single clicks to the frame.
    EXPECT_EQ(counts, (std::vector<int>{1, 2, 3, 1}));
    EXPECT_EQ(ofType(heard, Type::ButtonDown).back().button, WindowEvent::RightButton);
    std::vector<std::pair<int, bool>> notches;
    for (const auto& e : ofType(heard, Type::Wheel))
        notches.emplace_back(e.wheelDelta, e.horizontal);
    EXPECT_EQ(notches, (std::vector<std::pair<int, bool>>{{120, false}, {-120, false}, {120, true}}));
    const auto moves = ofType(heard, Type::Motion);
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.back().x, 60);
    EXPECT_EQ(moves.back().y, 40);
}

TEST_F(X11WindowSystemTest, KeysCarryTheirCharacterTextAndModifiers)
{
    std::vector<WindowEvent> heard;
    auto window = showWindow(NativeWindow::Kind::Titled, {100, 80, 200, 150}, heard);
    ASSERT_TRUE(window);
    ASSERT_TRUE(pumpUntil([&] { return window->hasFocus(); }));
    struct Case {
        const char* keys;
        std::uint16_t character;
        const char* text;
        std::uint32_t modifiers;
    } const cases[] = {
        {"a", 'a', "a", 0},
        {"shift+a", 'a', "A", Platform::ModifierShift},
        {"shift+1", '!', "!", Platform::ModifierShift},
        {"ctrl+s", 's', "", Platform::ModifierCommand},
        {"alt+x", 'x', "x", Platform::ModifierOption},
        {"super+c", 'c', "", Platform::ModifierControl},
        {"Return", Platform::KeyCharacter::Return, "", 0},
        {"KP_Enter", Platform::KeyCharacter::Enter, "", 0},
        {"Left", Platform::KeyCharacter::Left, "", 0},
        {"F5", Platform::KeyCharacter::F1 + 4, "", 0},
        {"Escape", Platform::KeyCharacter::Escape, "", 0},
        {"BackSpace", Platform::KeyCharacter::Backspace, "", 0},
        {"shift+Tab", Platform::KeyCharacter::BackTab, "", Platform::ModifierShift},
    };
    for (const Case& c : cases) {
        heard.clear();
        commandOutput(std::string("xdotool key --clearmodifiers ") + c.keys);
        ASSERT_TRUE(pumpUntil([&] {
            for (const auto& e : heard)
                if (e.type == Type::KeyUp && e.character == c.character)
                    return true;
            return false;
        })) << c.keys;
        bool found = false;
        for (const auto& e : ofType(heard, Type::KeyDown)) {
            if (e.character != c.character)
                continue;
            found = true;
            EXPECT_EQ(e.text, c.text) << c.keys;
            EXPECT_EQ(e.modifiers, c.modifiers) << c.keys;
            EXPECT_FALSE(e.repeat) << c.keys;
            EXPECT_NE(e.nativeKey, 0u) << c.keys;
        }
        EXPECT_TRUE(found) << c.keys;
    }
}

TEST_F(X11WindowSystemTest, AHeldKeyRepeatsWithOneKeyUp)
{
    std::vector<WindowEvent> heard;
    auto window = showWindow(NativeWindow::Kind::Titled, {100, 80, 200, 150}, heard);
    ASSERT_TRUE(window);
    ASSERT_TRUE(pumpUntil([&] { return window->hasFocus(); }));
    heard.clear();
    // Quick repeats, so that half a second of holding gives several.
    commandOutput("xset r on; xset r rate 100 40; xdotool keydown Right sleep 0.6 keyup Right");
    ASSERT_TRUE(pumpUntil([&] { return !ofType(heard, Type::KeyUp).empty(); }));
    system->processEvents(50);
    const auto downs = ofType(heard, Type::KeyDown);
    EXPECT_EQ(ofType(heard, Type::KeyUp).size(), 1u);
    ASSERT_GE(downs.size(), 2u) << "the server sent no repeats";
    EXPECT_FALSE(downs.front().repeat);
    for (std::size_t i = 1; i < downs.size(); ++i)
        EXPECT_TRUE(downs[i].repeat) << i;
    commandOutput("xset r rate 660 25");
}

TEST_F(X11WindowSystemTest, KeysNobodyHandledReachTheHostsWindow)
{
    auto host = Platform::openX11WindowSystem(loop);
    ASSERT_TRUE(host);
    std::vector<WindowEvent> hostHeard, heard;
    NativeWindow::Options hostOptions;
    hostOptions.rect = {300, 200, 240, 180};
    auto hostWindow = host->createWindow(hostOptions);
    ASSERT_TRUE(hostWindow);
    hostWindow->setEventHandler([&](const WindowEvent& e) { hostHeard.push_back(e); });
    hostWindow->setVisible(true, false);
    auto child = showWindow(NativeWindow::Kind::Child, {20, 20, 100, 80}, heard, hostWindow->getHandle());
    ASSERT_TRUE(child);
    // A click puts the keyboard into the embedded window, which the host would not do for us.
    commandOutput("xdotool mousemove --sync 340 240 click 1");
    ASSERT_TRUE(pumpUntil([&] { return child->hasFocus(); }));
    commandOutput("xdotool key ctrl+z");
    ASSERT_TRUE(pumpUntil([&] { return !ofType(heard, Type::KeyUp).empty(); }));
    for (const auto& e : heard)
        if (e.type == Type::KeyDown || e.type == Type::KeyUp)
            child->forwardKeyToParent(e);
    ASSERT_TRUE(pumpUntil([&] { return !ofType(hostHeard, Type::KeyUp).empty(); }));
    std::vector<std::uint16_t> forwarded;
    for (const auto& e : ofType(hostHeard, Type::KeyDown)) {
        forwarded.push_back(e.character);
        if (e.character == 'z') {
            EXPECT_EQ(e.modifiers, Platform::ModifierCommand);
        }
    }
    EXPECT_NE(std::find(forwarded.begin(), forwarded.end(), std::uint16_t('z')), forwarded.end());
}

TEST_F(X11WindowSystemTest, FindsOurWindowsUnderPointsAndThePointerInThem)
{
    std::vector<WindowEvent> heard, childHeard;
    auto top = showWindow(NativeWindow::Kind::Titled, {200, 150, 300, 200}, heard);
    ASSERT_TRUE(top);
    auto child = showWindow(NativeWindow::Kind::Child, {10, 20, 50, 40}, childHeard, top->getHandle());
    ASSERT_TRUE(child);
    EXPECT_EQ(child->getScreenOrigin(), (Platform::WindowPoint{210, 170}));
    struct Case {
        Platform::WindowPoint point;
        NativeWindow* expected;
    } const cases[] = {{{215, 175}, child.get()}, {{259, 209}, child.get()}, {{260, 210}, top.get()},
        {{201, 151}, top.get()}, {{199, 150}, nullptr}, {{1000, 900}, nullptr}};
    for (const Case& c : cases)
        EXPECT_EQ(system->windowAt(c.point), c.expected) << c.point.x << "," << c.point.y;

    commandOutput("xdotool mousemove --sync 215 177");
    EXPECT_EQ(system->getPointerPosition(), (Platform::WindowPoint{215, 177}));
    EXPECT_EQ(child->getPointerPosition(), (Platform::WindowPoint{5, 7}));
    ASSERT_TRUE(pumpUntil([&] { return !ofType(childHeard, Type::Enter).empty(); }));

    // A popup lies over everything and is found there.
    std::vector<WindowEvent> popupHeard;
    auto popup = showWindow(NativeWindow::Kind::Popup, {205, 160, 40, 40}, popupHeard);
    ASSERT_TRUE(popup);
    EXPECT_EQ(system->windowAt({215, 175}), popup.get());
    EXPECT_TRUE(popup->grabInput());
    popup->releaseInput();
}

TEST_F(X11WindowSystemTest, ModifiersAndCapsLockAreReadFromTheKeyboard)
{
    struct Case {
        const char* key;
        std::uint32_t bit;
    } const cases[] = {{"ctrl", Platform::ModifierCommand}, {"alt", Platform::ModifierOption},
        {"super", Platform::ModifierControl}, {"shift", Platform::ModifierShift}};
    EXPECT_EQ(system->getModifiers(), 0u);
    for (const Case& c : cases) {
        commandOutput(std::string("xdotool keydown ") + c.key);
        EXPECT_EQ(system->getModifiers(), c.bit) << c.key;
        commandOutput(std::string("xdotool keyup ") + c.key);
        EXPECT_EQ(system->getModifiers(), 0u) << c.key;
    }
    commandOutput("xdotool key Caps_Lock");
    EXPECT_EQ(system->getModifiers(), Platform::ModifierCapsLock);
    commandOutput("xdotool key Caps_Lock");
    EXPECT_EQ(system->getModifiers(), 0u);
}

TEST_F(X11WindowSystemTest, ScreensMatchTheServersRootWindow)
{
    const auto screens = system->getScreens();
    ASSERT_FALSE(screens.empty());
    const std::string info = commandOutput("xwininfo -root");
    auto field = [&](const std::string& name) {
        const auto at = info.find(name);
        return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + name.size());
    };
    EXPECT_EQ(screens[0].bounds, (WindowRect{0, 0, field("Width:"), field("Height:")}));
    // Without a window manager nothing is reserved.
    EXPECT_EQ(screens[0].workArea, screens[0].bounds);
    EXPECT_GE(screens[0].refreshRateHz, 0.0f);
    EXPECT_EQ(screens[0].scaleFactor, 1.0f);
}

TEST_F(X11WindowSystemTest, ClipboardServesTextAndPrivateTypesAndPastesOthers)
{
    const std::string text = "Gr\xC3\xBC\xC3\x9F"
                             "e";
    std::vector<Platform::WindowSystem::ClipboardEntry> entries;
    entries.push_back({"UTF8_STRING", std::vector<std::uint8_t>(text.begin(), text.end())});
    entries.push_back({"1953066601", {1, 2, 3, 0, 255}});
    ASSERT_TRUE(system->setClipboard(std::move(entries)));
    EXPECT_EQ(runWhilePumping("xclip -o -selection clipboard"), text);
    EXPECT_EQ(runWhilePumping("xclip -o -selection clipboard -t 'text/plain;charset=utf-8'"), text);
    const std::string targets = runWhilePumping("xclip -o -selection clipboard -t TARGETS");
    EXPECT_NE(targets.find("1953066601"), std::string::npos) << targets;
    EXPECT_EQ(
        runWhilePumping("xclip -o -selection clipboard -t 1953066601 | od -An -tu1 | tr -s ' '"), " 1 2 3 0 255\n");
    EXPECT_EQ(system->getClipboard("1953066601"), (std::vector<std::uint8_t>{1, 2, 3, 0, 255}));

    // Another program copies; we paste what it holds.
    commandOutput("printf 'from outside' | xclip -i -selection clipboard -loops 2 >/dev/null 2>&1 &");
    std::optional<std::vector<std::uint8_t>> pasted;
    ASSERT_TRUE(pumpUntil([&] {
        pasted = system->getClipboard("UTF8_STRING");
        return pasted && std::string(pasted->begin(), pasted->end()) == "from outside";
    }));
}

TEST_F(X11WindowSystemTest, CursorsAreMadeOnceAndShown)
{
    std::vector<WindowEvent> heard;
    auto window = showWindow(NativeWindow::Kind::Titled, {100, 80, 120, 90}, heard);
    ASSERT_TRUE(window);
    const std::uint32_t arrow[] = {0xFF000000u, 0x80FFFFFFu, 0x00000000u, 0xFFFF0000u};
    auto custom = system->createCursor(arrow, 2, 2, 0, 0);
    ASSERT_TRUE(custom);
    EXPECT_FALSE(system->createCursor(nullptr, 2, 2, 0, 0));
    for (auto shape : {Platform::StandardCursor::Arrow, Platform::StandardCursor::IBeam,
             Platform::StandardCursor::ResizeUpDown, Platform::StandardCursor::Crosshair}) {
        auto cursor = system->createStandardCursor(shape);
        ASSERT_TRUE(cursor);
        window->setCursor(cursor);
    }
    window->setCursor(custom);
    window->setCursor(nullptr);
    // A cursor kept past the connection is freed without one.
    window.reset();
    system.reset();
    custom.reset();
}

} // namespace

namespace {

/// The ids of a window's children, from the server's own listing.
std::vector<std::string> childWindows(std::uintptr_t window)
{
    std::vector<std::string> ids;
    const std::string listing = commandOutput("xwininfo -children -id " + hex(window));
    for (std::size_t at = listing.find("\n     0x"); at != std::string::npos; at = listing.find("\n     0x", at + 1))
        ids.push_back(listing.substr(at + 6, listing.find(' ', at + 6) - at - 6));
    return ids;
}

std::string mapState(const std::string& window)
{
    const std::string info = commandOutput("xwininfo -id " + window);
    const auto at = info.find("Map State: ");
    return at == std::string::npos ? "" : info.substr(at + 11, info.find('\n', at) - at - 11);
}

TEST_F(X11WindowSystemTest, OpenGLSurfaceDrawsInsideItsWindowAndHidesWhenEmpty)
{
    // The driver keeps some memory of its own until the process ends.
    TestSupport::IgnoredLibraryAllocations driver;
    std::vector<WindowEvent> heard;
    auto window = showWindow(NativeWindow::Kind::Titled, {100, 80, 120, 90}, heard);
    ASSERT_TRUE(window);
    auto surface = system->createGLSurface(*window, {10, 10, 40, 30});
    if (!surface)
        GTEST_SKIP() << "the server offers no OpenGL";
    EXPECT_GE(surface->depthBits(), 24);
    EXPECT_EQ(surface->samples(), 0);
    const auto children = childWindows(window->getHandle());
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(mapState(children[0]), "IsViewable");

    ASSERT_TRUE(surface->makeCurrent());
    glClearColor(1.0f, 0.5f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    surface->swapBuffers();
    glFinish();
    surface->doneCurrent();
    int width = 0, height = 0;
    const auto shown = captureWithXwd(std::stoul(children[0], nullptr, 16), width, height);
    ASSERT_EQ(width * height, 40 * 30);
    for (std::uint32_t pixel : shown)
        ASSERT_NEAR(static_cast<int>((pixel >> 8) & 0xFF), 0x80, 1) << std::hex << pixel;
    EXPECT_EQ(shown.front() & 0xFF00FFu, 0xFF0000u);

    // X11 has no 0 x 0 window: an empty rectangle takes the surface off the screen, as hiding does.
    surface->setRect({10, 10, 0, 0});
    EXPECT_EQ(mapState(children[0]), "IsUnMapped");
    surface->setRect({20, 10, 40, 30});
    EXPECT_EQ(mapState(children[0]), "IsViewable");
    surface->setVisible(false);
    EXPECT_EQ(mapState(children[0]), "IsUnMapped");
    surface->setVisible(true);
    EXPECT_EQ(mapState(children[0]), "IsViewable");
    // The viewport follows a resize without the caller's help.
    surface->setRect({20, 10, 60, 20});
    ASSERT_TRUE(surface->makeCurrent());
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    surface->doneCurrent();
    EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{0, 0, 60, 20}));
    // Multisampling is asked for, and taken only where the server has it.
    auto sampled = system->createMultisampleGLSurface(*window, {0, 0, 10, 10});
    ASSERT_TRUE(sampled);
    EXPECT_TRUE(sampled->samples() == 0 || sampled->samples() >= 4) << sampled->samples();
    sampled.reset();

    // The window it lives in may go first.
    window.reset();
    surface.reset();
    system->processEvents(0);
}

} // namespace

namespace {

TEST_F(X11WindowSystemTest, DragsCarryTypedDataBetweenWindowsOverTheDropProtocol)
{
    std::vector<WindowEvent> sourceHeard, targetHeard;
    const std::string colourType = "application/x-com.halvorn.datatype.Color";
    auto [source, target] = showDragWindows(sourceHeard, targetHeard, colourType);
    ASSERT_TRUE(source && target);
    std::string dropped;
    NativeWindow* targetWindow = target.get();
    target->setEventHandler([&](const WindowEvent& e) {
        targetHeard.push_back(e);
        if (e.type == Type::DragEnter || e.type == Type::DragMotion) {
            const bool offered = std::find(e.dragTypes.begin(), e.dragTypes.end(), colourType) != e.dragTypes.end();
            targetWindow->answerDrag(
                offered && (e.dragOperations & Platform::DragMove) ? std::uint32_t(Platform::DragMove) : 0u);
        } else if (e.type == Type::Drop) {
            if (auto data = targetWindow->getDropData(colourType))
                dropped.assign(data->begin(), data->end());
            EXPECT_FALSE(targetWindow->getDropData("image/png"));
            targetWindow->answerDrag(Platform::DragMove);
        }
    });
    // The button goes down over the source; the rest of the gesture happens while the drag runs.
    commandOutput("xdotool mousemove --sync 150 150 mousedown 1");
    auto gesture = std::async(std::launch::async, [] {
        commandOutput("sleep 0.2; xdotool mousemove --sync 300 160; sleep 0.1; xdotool mousemove --sync 480 170; "
                      "sleep 0.2; xdotool mousemove --sync 482 171; sleep 0.2; xdotool mouseup 1");
    });
    std::vector<Platform::WindowSystem::ClipboardEntry> entries;
    entries.push_back({colourType, {'0', 'x', 'F', 'F', '3', '3', '6', '6', '9', '9'}});
    entries.push_back({"text/plain;charset=utf-8", {'b', 'l', 'u', 'e'}});
    const std::uint32_t performed
        = system->runDrag(*source, std::move(entries), Platform::DragCopy | Platform::DragMove, {});
    gesture.wait();
    EXPECT_EQ(performed, Platform::DragMove);
    EXPECT_EQ(dropped, "0xFF336699");
    const auto enters = ofType(targetHeard, Type::DragEnter);
    ASSERT_EQ(enters.size(), 1u);
    EXPECT_EQ(enters[0].x, 80);
    EXPECT_EQ(enters[0].y, 70);
    EXPECT_EQ(enters[0].dragOperations, Platform::DragCopy | Platform::DragMove);
    EXPECT_EQ(ofType(targetHeard, Type::Drop).size(), 1u);
    // While the drag ran, the pointer was the drag's: the source saw none of its moves.
    EXPECT_TRUE(ofType(sourceHeard, Type::Motion).size() <= 1u);

    // Dropped outside any window that takes drags, nothing is performed.
    commandOutput("xdotool mousemove --sync 150 150 mousedown 1");
    auto nowhere = std::async(std::launch::async,
        [] { commandOutput("sleep 0.2; xdotool mousemove --sync 900 700; sleep 0.2; xdotool mouseup 1"); });
    std::vector<Platform::WindowSystem::ClipboardEntry> again;
    again.push_back({colourType, {'1'}});
    EXPECT_EQ(system->runDrag(*source, std::move(again), Platform::DragCopy, {}), 0u);
    nowhere.wait();
}

TEST_F(X11WindowSystemTest, ADragCarriesItsPictureUnderThePointerAndTellsOfEachMove)
{
    std::vector<WindowEvent> sourceHeard, targetHeard;
    const std::string type = "text/plain;charset=utf-8";
    auto [source, target] = showDragWindows(sourceHeard, targetHeard, type);
    ASSERT_TRUE(source && target);
    takeEveryDragAsCopy(*target, targetHeard);
    // A green picture whose top-right corner is clear: the clear pixels are red underneath, so a window
    // that showed them would show red.
    constexpr int kWidth = 40, kHeight = 30, kClear = 10;
    constexpr std::uint32_t kGreen = 0xFF20C040u;
    std::vector<std::uint32_t> picture(kWidth * kHeight, kGreen);
    for (int y = 0; y < kClear; ++y)
        for (int x = kWidth - kClear; x < kWidth; ++x)
            picture[y * kWidth + x] = 0x00FF0000u;
    Platform::WindowSystem::DragFeedback feedback;
    feedback.image = {picture.data(), kWidth, kWidth, kHeight};
    feedback.hotSpot = {12, 8};
    std::vector<Platform::WindowPoint> moves;
    feedback.moved = [&](Platform::WindowPoint at) { moves.push_back(at); };

    // What the screen shows around the picture's place, read from outside as a user's screenshot would be
    // (xwd of the root leaves out what lies over windows of a colour map not installed).
    constexpr int kMargin = 4;
    struct Shot {
        int left = 0;
        int top = 0;
        std::string rgb;
        std::uint32_t at(int x, int y) const
        {
            const std::size_t i = static_cast<std::size_t>(((y - top) * (kWidth + 2 * kMargin) + (x - left)) * 3);
            if (i + 3 > rgb.size())
                return 0xDEADu;
            const auto* p = reinterpret_cast<const unsigned char*>(rgb.data() + i);
            return std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
        }
    };
    auto shoot = [](int pointerX, int pointerY) {
        Shot shot{pointerX - 12 - kMargin, pointerY - 8 - kMargin, {}};
        shot.rgb = commandOutput("import -window root -crop " + std::to_string(kWidth + 2 * kMargin) + "x"
            + std::to_string(kHeight + 2 * kMargin) + "+" + std::to_string(shot.left) + "+" + std::to_string(shot.top)
            + " +repage -depth 8 rgb:-");
        return shot;
    };
    Shot midway, overTarget, after;
    commandOutput("xdotool mousemove --sync 150 150 mousedown 1");
    auto gesture = std::async(std::launch::async, [&] {
        commandOutput("sleep 0.2; xdotool mousemove --sync 300 160; sleep 0.3");
        midway = shoot(300, 160);
        commandOutput("xdotool mousemove --sync 480 170; sleep 0.3");
        overTarget = shoot(480, 170);
        commandOutput("xdotool mousemove --sync 482 171; sleep 0.2; xdotool mouseup 1");
    });
    std::vector<Platform::WindowSystem::ClipboardEntry> entries;
    entries.push_back({type, {'b', 'l', 'u', 'e'}});
    const std::uint32_t performed = system->runDrag(*source, std::move(entries), Platform::DragCopy, feedback);
    gesture.wait();
    system->processEvents(50);
    after = shoot(482, 171);

    // The picture takes no input: the target under it heard the drag and took the drop.
    EXPECT_EQ(performed, Platform::DragCopy);
    EXPECT_EQ(moves, (std::vector<Platform::WindowPoint>{{300, 160}, {480, 170}, {482, 171}}));
    // Its top-left corner lies at the pointer less the hot spot; the clear corner shows what is below.
    const std::uint32_t green = kGreen & 0xFFFFFFu;
    for (const Shot* shot : {&midway, &overTarget}) {
        const int left = shot->left + kMargin, top = shot->top + kMargin;
        EXPECT_EQ(shot->at(left, top), green) << left;
        EXPECT_EQ(shot->at(left + kWidth - 1, top + kHeight - 1), green) << left;
        EXPECT_EQ(shot->at(left + kWidth - kClear - 1, top), green) << left;
        EXPECT_NE(shot->at(left - 1, top), green) << left;
        EXPECT_NE(shot->at(left + kWidth, top + kHeight - 1), green) << left;
        EXPECT_NE(shot->at(left + kWidth - 1, top), 0xFF0000u) << left;
        EXPECT_NE(shot->at(left + kWidth - 1, top), green) << left;
    }
    // Where it was last, the picture went with the drag.
    EXPECT_NE(after.at(after.left + kMargin, after.top + kMargin), green);
}

/// The screen places (hot spot at `hotX`, `hotY`) of the top-level windows `width` x `height` in size,
/// as an outside tool lists them: a drag's picture is the only window of its size in these tests.
std::vector<Platform::WindowPoint> picturesOnScreen(int width, int height, int hotX, int hotY)
{
    std::vector<Platform::WindowPoint> found;
    const std::string size = "  " + std::to_string(width) + "x" + std::to_string(height) + "+";
    std::istringstream lines(commandOutput("xwininfo -root -children"));
    for (std::string line; std::getline(lines, line);) {
        const std::size_t at = line.find(size);
        if (at == std::string::npos)
            continue;
        // "  40x30+12+8  +112+108": the second pair is the place on the root.
        std::istringstream rest(line.substr(line.find("  +", at + size.size()) + 3));
        int x = 0, y = 0;
        char plus = 0;
        if (rest >> x >> plus >> y)
            found.push_back({x + hotX, y + hotY});
    }
    return found;
}

TEST_F(X11WindowSystemTest, AButtonLetGoBeforeTheTargetHasAnsweredTheLastMoveWaitsForItsAnswer)
{
    std::vector<WindowEvent> sourceHeard, targetHeard;
    const std::string type = "text/plain;charset=utf-8";
    auto [source, target] = showDragWindows(sourceHeard, targetHeard, type);
    ASSERT_TRUE(source && target);
    target->setEventHandler([&, t = target.get()](const WindowEvent& e) {
        targetHeard.push_back(e);
        if (e.type == Type::DragEnter || e.type == Type::DragMotion || e.type == Type::Drop)
            t->answerDrag(Platform::DragCopy);
    });
    // The release comes straight after the move into the target, before its answer to that move is back:
    // on a loaded machine, or with a slow target, that is an ordinary drop.
    for (int round = 0; round < 3; ++round) {
        targetHeard.clear();
        // The press is heard first, as a drag begun from a press handler has it.
        runWhilePumping("xdotool mousemove --sync 150 150 mousedown 1");
        system->processEvents(50);
        auto letGo = std::async(
            std::launch::async, [] { commandOutput("sleep 0.2; xdotool mousemove --sync 480 170 mouseup 1"); });
        std::vector<Platform::WindowSystem::ClipboardEntry> list;
        list.push_back({type, {'r', 'e', 'd'}});
        EXPECT_EQ(system->runDrag(*source, std::move(list), Platform::DragCopy, {}), Platform::DragCopy) << round;
        letGo.wait();
        EXPECT_EQ(std::count_if(targetHeard.begin(), targetHeard.end(),
                      [](const WindowEvent& e) { return e.type == Type::Drop; }),
            1)
            << round;
    }
}

TEST_F(X11WindowSystemTest, ARefusedDragsPictureSlidesBackToWhereItBeganAndAnAcceptedOneGoesAtOnce)
{
    std::vector<WindowEvent> sourceHeard, targetHeard;
    const std::string type = "text/plain;charset=utf-8";
    auto [source, target] = showDragWindows(sourceHeard, targetHeard, type);
    ASSERT_TRUE(source && target);
    constexpr int kWidth = 37, kHeight = 23, kHotX = 5, kHotY = 4;
    std::vector<std::uint32_t> picture(kWidth * kHeight, 0xFF3060C0u);
    Platform::WindowSystem::DragFeedback feedback;
    feedback.image = {picture.data(), kWidth, kWidth, kHeight};
    feedback.hotSpot = {kHotX, kHotY};
    feedback.slideBack = true;
    auto entries = [&] {
        std::vector<Platform::WindowSystem::ClipboardEntry> list;
        list.push_back({type, {'b', 'l', 'u', 'e'}});
        return list;
    };

    // Let go where nothing takes it: the picture travels from there back towards the press, then goes.
    commandOutput("xdotool mousemove --sync 150 150 mousedown 1");
    std::vector<Platform::WindowPoint> seen;
    auto refused = std::async(std::launch::async, [&] {
        commandOutput("sleep 0.2; xdotool mousemove --sync 700 500; sleep 0.2; xdotool mouseup 1");
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
        while (std::chrono::steady_clock::now() < until)
            for (const auto at : picturesOnScreen(kWidth, kHeight, kHotX, kHotY))
                if (seen.empty() || !(seen.back() == at))
                    seen.push_back(at);
    });
    EXPECT_EQ(system->runDrag(*source, entries(), Platform::DragCopy, feedback), 0u);
    const auto afterReturn = picturesOnScreen(kWidth, kHeight, kHotX, kHotY);
    refused.wait();
    EXPECT_TRUE(afterReturn.empty()) << "the picture outlived its slide";
    // An outside tool samples the screen a few times over the slide, a loaded machine fewer.
    ASSERT_GE(seen.size(), 2u) << "the picture did not travel";
    // Each place nearer the start than the last, the last on it or all but there.
    auto distance = [](Platform::WindowPoint p) { return std::hypot(p.x - 150.0, p.y - 150.0); };
    EXPECT_LE(distance(seen.front()), distance({700, 500}));
    for (std::size_t i = 1; i < seen.size(); ++i)
        EXPECT_LT(distance(seen[i]), distance(seen[i - 1])) << i;
    EXPECT_LT(distance(seen.back()), 0.25 * distance(seen.front()));
    EXPECT_TRUE(picturesOnScreen(kWidth, kHeight, kHotX, kHotY).empty());

    // Dropped where it is taken: gone before the target is even told of the drop.
    std::size_t picturesAtDrop = 99;
    target->setEventHandler([&, t = target.get()](const WindowEvent& e) {
        targetHeard.push_back(e);
        if (e.type == Type::Drop)
            picturesAtDrop = picturesOnScreen(kWidth, kHeight, kHotX, kHotY).size();
        if (e.type == Type::DragEnter || e.type == Type::DragMotion || e.type == Type::Drop)
            t->answerDrag(Platform::DragCopy);
    });
    commandOutput("xdotool mousemove --sync 150 150 mousedown 1");
    auto taken = std::async(std::launch::async,
        [] { commandOutput("sleep 0.2; xdotool mousemove --sync 480 170; sleep 0.2; xdotool mouseup 1"); });
    EXPECT_EQ(system->runDrag(*source, entries(), Platform::DragCopy, feedback), Platform::DragCopy);
    taken.wait();
    EXPECT_EQ(picturesAtDrop, 0u);
    EXPECT_TRUE(picturesOnScreen(kWidth, kHeight, kHotX, kHotY).empty());
}

TEST_F(X11WindowSystemTest, AWindowADragRestsOverKeepsHearingItThereUntilTheDragLeaves)
{
    std::vector<WindowEvent> sourceHeard, targetHeard;
    const std::string type = "text/plain;charset=utf-8";
    auto [source, target] = showDragWindows(sourceHeard, targetHeard, type);
    ASSERT_TRUE(source && target);
    takeEveryDragAsCopy(*target, targetHeard);
    commandOutput("xdotool mousemove --sync 150 150 mousedown 1");
    // Half a second still over the target, then as long still over nothing.
    auto gesture = std::async(std::launch::async, [] {
        commandOutput("sleep 0.2; xdotool mousemove --sync 480 170; sleep 0.5; xdotool mousemove --sync 900 700; "
                      "sleep 0.5; xdotool mouseup 1");
    });
    std::vector<Platform::WindowSystem::ClipboardEntry> entries;
    entries.push_back({type, {'b', 'l', 'u', 'e'}});
    EXPECT_EQ(system->runDrag(*source, std::move(entries), Platform::DragCopy, {}), 0u);
    gesture.wait();
    system->processEvents(100);

    const auto left = std::find_if(
        targetHeard.begin(), targetHeard.end(), [](const WindowEvent& e) { return e.type == Type::DragLeave; });
    ASSERT_NE(left, targetHeard.end());
    int atRest = 0;
    for (auto e = targetHeard.begin(); e != left; ++e)
        if (e->type == Type::DragMotion && e->x == 80 && e->y == 70)
            ++atRest;
    // One update every 50 ms: a loaded machine may miss some, not most.
    EXPECT_GE(atRest, 5) << "a resting pointer went unheard";
    for (auto e = left + 1; e != targetHeard.end(); ++e)
        EXPECT_NE(e->type, Type::DragMotion) << "heard after the drag had left";
}

TEST_F(X11WindowSystemTest, ADragIsAbandonedWithoutADropWhenTheHostAsksNestedLoopsToEnd)
{
    // The host is closing down while the button is still held over a window that would take the drop.
    std::vector<WindowEvent> sourceHeard, targetHeard;
    const std::string type = "text/plain;charset=utf-8";
    auto [source, target] = showDragWindows(sourceHeard, targetHeard, type);
    ASSERT_TRUE(source && target);
    takeEveryDragAsCopy(*target, targetHeard);
    commandOutput("xdotool mousemove --sync 150 150 mousedown 1");
    // The button comes up a second after the request: a drag that waited for it would drop.
    auto gesture = std::async(std::launch::async, [this] {
        commandOutput("sleep 0.2; xdotool mousemove --sync 480 170; sleep 0.3");
        loop.requestNestedLoopsEnd();
        commandOutput("sleep 1; xdotool mouseup 1");
    });
    std::vector<Platform::WindowSystem::ClipboardEntry> entries;
    entries.push_back({type, {'b', 'l', 'u', 'e'}});
    const std::uint32_t performed = system->runDrag(*source, std::move(entries), Platform::DragCopy, {});
    gesture.wait();
    pumpUntil([&] { return !ofType(targetHeard, Type::DragLeave).empty(); });
    EXPECT_EQ(performed, 0u);
    EXPECT_EQ(ofType(targetHeard, Type::DragEnter).size(), 1u) << "the drag reached the target";
    EXPECT_TRUE(ofType(targetHeard, Type::Drop).empty());
    EXPECT_EQ(ofType(targetHeard, Type::DragLeave).size(), 1u);
}

} // namespace

namespace {

using TestSupport::WindowManager;

// Named to run last in this program: it leaves the server as it found it, but a manager is slow to go.
TEST_F(X11WindowSystemTest, ZZUnderAWindowManagerTheContentStaysWhereItWasAskedFor)
{
    if (!WindowManager::installed())
        GTEST_SKIP() << "openbox is not installed";
    WindowManager manager;
    ASSERT_TRUE(manager.waitUntilManaging(*system));
    const WindowRect wanted{100, 50, 640, 480};
    Platform::FrameExtents decoration;
    for (int cycle = 0; cycle < 5; ++cycle) {
        std::vector<WindowEvent> heard;
        // Each opening uses the place that the last one ended at, as saved geometry does.
        auto window = showWindow(NativeWindow::Kind::Titled, wanted, heard);
        ASSERT_TRUE(window);
        ASSERT_TRUE(pumpUntil([&] { return window->getFrameExtents().top > 0; })) << cycle;
        system->processEvents(50);
        EXPECT_EQ(window->getRect(), wanted) << cycle;
        EXPECT_EQ(window->getScreenOrigin(), (Platform::WindowPoint{wanted.x, wanted.y})) << cycle;
        if (cycle == 0)
            decoration = window->getFrameExtents();
        EXPECT_EQ(window->getFrameExtents(), decoration) << cycle;
        EXPECT_EQ(system->getFrameExtents(NativeWindow::Kind::Titled), decoration) << cycle;
        window->setVisible(false, false);
    }
    // A move asked for while managed lands where asked too.
    std::vector<WindowEvent> heard;
    auto window = showWindow(NativeWindow::Kind::Titled, wanted, heard);
    ASSERT_TRUE(window);
    window->setRect({160, 90, 500, 400});
    ASSERT_TRUE(pumpUntil([&] {
        const auto moves = ofType(heard, Type::Geometry);
        return !moves.empty() && moves.back().width == 500 && moves.back().x == 160;
    }));
    EXPECT_EQ(window->getScreenOrigin(), (Platform::WindowPoint{160, 90}));
    // The work area comes from the manager now.
    const auto screens = system->getScreens();
    EXPECT_TRUE(screens[0].bounds.contains(screens[0].workArea.x, screens[0].workArea.y));
}

} // namespace

namespace {

TEST(X11ServerLoss, TheServerGoingAwayTakesOurWindowsAndNotTheProcess)
{
    if (commandOutput("command -v Xvfb").empty())
        GTEST_SKIP() << "Xvfb is not installed";
    // A server of our own, so that ending it leaves the other tests' server alone.
    const std::string display = ":187";
    const std::string pid = std::to_string(
        std::atoi(commandOutput("Xvfb " + display + " -nolisten tcp -noreset >/dev/null 2>&1 & echo $!").c_str()));
    ASSERT_FALSE(pid.empty());
    for (int i = 0; i < 100 && commandOutput("test -S /tmp/.X11-unix/X187 && echo up").empty(); ++i)
        commandOutput("sleep 0.05");
    const std::string previous = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    setenv("DISPLAY", display.c_str(), 1);
    Platform::RunLoop loop;
    auto system = Platform::openX11WindowSystem(loop);
    setenv("DISPLAY", previous.c_str(), 1);
    ASSERT_TRUE(system);
    NativeWindow::Options options;
    options.rect = {10, 10, 64, 48};
    auto window = system->createWindow(options);
    ASSERT_TRUE(window);
    window->setVisible(true, false);
    for (int turn = 0; turn < 200 && !window->isViewable(); ++turn)
        system->processEvents(10);
    ASSERT_TRUE(window->isViewable());

    commandOutput("kill " + pid + "; while kill -0 " + pid + " 2>/dev/null; do sleep 0.05; done");
    for (int turn = 0; turn < 20; ++turn)
        system->processEvents(10);
    // Still here: nothing ended the process. The window is gone with its server, and the loop is quiet
    // rather than woken for ever by a dead connection.
    const std::vector<std::uint32_t> words(64 * 48, 0xFF00FF00u);
    EXPECT_FALSE(window->showPixels({words.data(), 64, 64, 48}, 0, 0, 64, 48, 0, 0));
    EXPECT_FALSE(window->isViewable());
    EXPECT_FALSE(system->createWindow(options));
    EXPECT_FALSE(system->getScreens().empty());
    EXPECT_FALSE(system->getClipboard("UTF8_STRING"));
    loop.pump();
    pollfd due{loop.descriptor(), POLLIN, 0};
    EXPECT_EQ(poll(&due, 1, 0), 0);
    window.reset();
    system.reset();
}

} // namespace
