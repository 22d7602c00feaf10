/*
 * Plays drags in both directions through a scripted window system. Incoming drags are sent as
 * events, and the tests read back the native window's answer and what the target window or the
 * host window's signals heard. Outgoing drags follow a pointer position, path and result that must
 * be set beforehand, because startDrag() runs the whole drag before it returns; they are read back
 * from the record of the last drag. Operation bits and type names are translated on the way in and
 * out, and that has its own tests without a window.
 */
#include "HeadlessEditor.h"

#include <algorithm>
#include <cmath>

#include "ui/core/Frame.h"
#include "ui/core/Window.h"
#include "ui/draw/DIBSection.h"
#include "ui/draw/DIBits.h"
#include "ui/draw/DragSource.h"
#include "ui/native/DragAndDrop.h"

using NativeTest::HeadlessEditor;
using Platform::WindowEvent;
using UI::Rect;
using UI::Native::DragInfo;
using UI::Native::HostWindowStyle;
using UI::Native::SystemHostWindow;

namespace {

/// A window that takes drags of one type with a fixed operation and keeps what was dropped.
class DropWindow final : public UI::Window {
public:
    // The answer is in the toolkit's operation bits, not the platform's, and is given to both
    // enter and over whatever the source offers.
    DropWindow(UI::Frame* frame, std::uint32_t answer)
        : Window(frame, nullptr, String("Drop"))
        , answer_(answer)
    {
    }
    // Keeps no point, so heardOver counts only what comes after the drag has entered.
    std::uint32_t dragEnter(UI::Point, const DragInfo&) override { return answer_; }
    std::uint32_t dragOver(UI::Point at, const DragInfo&) override
    {
        heardOver.push_back(at);
        return answer_;
    }
    // Reads the same data in three ways while the drag is at hand: as a string, into a buffer of 2
    // bytes that is too small for a colour such as 0xFF336699, and into one of 64 that holds its
    // 10 characters.
    bool drop(UI::Point, const DragInfo& drag) override
    {
        drag.getString(String("Color"), dropped);
        unsigned char small[2];
        fitsSmall = drag.copyData(String("Color"), small, sizeof small);
        std::vector<unsigned char> large(64, 0);
        fitsLarge = drag.copyData(String("Color"), large.data(), large.size());
        size = drag.getDataSize(String("Color"));
        return true;
    }
    std::vector<UI::Point> heardOver;
    String dropped;
    // Both flags start as the opposite of what a drop should leave, so a drop that doesn't arrive
    // fails the checks.
    bool fitsSmall = true;
    bool fitsLarge = false;
    std::size_t size = 0;

private:
    std::uint32_t answer_;
};

class DragAndDrop : public HeadlessEditor {
protected:
    // Rect takes left, right, top and bottom with the last pixel included, so the editor is 400 x
    // 300. The pump lets the creation finish before a test sends events.
    std::unique_ptr<SystemHostWindow> embed()
    {
        auto window = makeHostWindow("Editor");
        window->createPopup(
            nullptr, parentView(), String("Editor"), Rect(0, 399, 0, 299), false, true, HostWindowStyle(), false);
        pump();
        return window;
    }
    // The point is fixed at (50, 40), which lies inside the 200 x 200 targets that the tests place
    // at the view's corner.
    static WindowEvent drag(WindowEvent::Type type, std::vector<std::string> types, std::uint32_t operations)
    {
        WindowEvent event;
        event.type = type;
        event.x = 50;
        event.y = 40;
        event.dragTypes = std::move(types);
        event.dragOperations = operations;
        return event;
    }
};

// String maps to the plain text type, while Color goes behind a private prefix. The way back
// accepts a second name for text, and a type with neither form comes back unchanged.
TEST(DragTypes, NamesAndOperationsMeetTheWindowSystemsOwn)
{
    EXPECT_EQ(UI::Native::dragTypeForName(String("String")), "text/plain;charset=utf-8");
    EXPECT_EQ(UI::Native::dragTypeForName(String("Color")), "application/x-com.halvorn.datatype.Color");
    for (const char* type : {"text/plain;charset=utf-8", "UTF8_STRING"})
        EXPECT_EQ(UI::Native::nameForDragType(type), String("String"));
    EXPECT_EQ(UI::Native::nameForDragType("application/x-com.halvorn.datatype.Color"), String("Color"));
    EXPECT_EQ(UI::Native::nameForDragType("text/uri-list"), String("text/uri-list"));

    struct Case {
        std::uint32_t toolkit;
        std::uint32_t platform;
    } const operations[] = {{1, Platform::DragCopy}, {2, Platform::DragMove}, {4, Platform::DragLink},
        {3, Platform::DragCopy | Platform::DragMove}, {0, 0}};
    // Each row is checked both ways, so the two sets of bits must map one to one: 3 becomes copy
    // and move together, and 0 stays empty.
    for (const Case& c : operations) {
        EXPECT_EQ(UI::Native::platformDragOperations(c.toolkit), c.platform) << c.toolkit;
        EXPECT_EQ(UI::Native::toolkitDragOperations(c.platform), c.toolkit) << c.toolkit;
    }
}

TEST(DragTypes, FileListsDecodeLocalPathsOnly)
{
    // Covers a space, a # that would otherwise start a URI fragment, and letters outside ASCII,
    // which are escaped byte by byte: the two bytes of one letter become %C3%A9.
    const std::vector<String> paths{String("/tmp/My Take #1.wav"), String("/home/a/\xC3\xA9t\xC3\xA9.aif")};
    const std::string list = UI::Native::uriListFromPaths(paths);
    // Slashes stay as they are, and the last entry has its line end as well.
    EXPECT_EQ(list, "file:///tmp/My%20Take%20%231.wav\r\nfile:///home/a/%C3%A9t%C3%A9.aif\r\n");
    EXPECT_EQ(UI::Native::pathsFromUriList(list), paths);
    // The comment line, the http address and the path with the cut-off escape %2 are left out
    // without spoiling the rest. The localhost host is dropped, bare newlines separate entries
    // too, and the last entry needs no line end.
    EXPECT_EQ(UI::Native::pathsFromUriList("# a comment\nhttp://example.org/x\nfile://localhost/srv/a.wav\n"
                                           "file:///bad%2\nfile:///last"),
        (std::vector<String>{String("/srv/a.wav"), String("/last")}));
}

// The native view doesn't exist until createPopup(), so the window has to remember the types and
// register them then. The file list joins the named types instead of replacing them.
TEST_F(DragAndDrop, TypesAskedForBeforeTheViewExistReachIt)
{
    auto window = makeHostWindow("Editor");
    window->setDragTypes({String("Color"), String("String")});
    window->acceptFileDrops();
    window->createPopup(
        nullptr, parentView(), String("Editor"), Rect(0, 99, 0, 99), false, true, HostWindowStyle(), false);
    pump();
    const auto types = nativeOf(*window)->getDropTypes();
    for (const char* type : {"text/uri-list", "application/x-com.halvorn.datatype.Color", "text/plain;charset=utf-8"})
        EXPECT_NE(std::find(types.begin(), types.end(), type), types.end()) << type;
    window->destroy(true);
}

// No child window takes the drag here, so the host window answers and its three signals report
// what it heard.
TEST_F(DragAndDrop, FilesNobodyTakesGoToTheHostWindowUnlessInputIsBlocked)
{
    auto window = embed();
    auto* native = nativeOf(*window);
    std::vector<UI::Point> over;
    std::vector<std::vector<String>> dropped;
    int left = 0;
    window->filesDraggedOver.connect([&](const UI::Point& p) { over.push_back(p); });
    window->filesDropped.connect([&](const std::vector<String>& paths) { dropped.push_back(paths); });
    window->fileDragLeft.connect([&] { ++left; });

    // Files offered with copy allowed are taken as a copy; anything else is refused, and both are heard of.
    const std::uint32_t copyOrMove = Platform::DragCopy | Platform::DragMove;
    system.send(*native, drag(WindowEvent::Type::DragEnter, {"text/uri-list"}, copyOrMove));
    EXPECT_EQ(native->getDragAnswer(), Platform::DragCopy);
    system.send(*native, drag(WindowEvent::Type::DragMotion, {"image/png"}, copyOrMove));
    EXPECT_EQ(native->getDragAnswer(), 0u);
    system.send(*native, drag(WindowEvent::Type::DragMotion, {"text/uri-list"}, Platform::DragMove));
    EXPECT_EQ(native->getDragAnswer(), 0u);
    // Three points for three events: the two refused motions were reported too.
    EXPECT_EQ(over, (std::vector<UI::Point>(3, UI::Point(50, 40))));
    system.send(*native, drag(WindowEvent::Type::DragLeave, {}, 0));
    EXPECT_EQ(left, 1);

    const std::string list = "file:///a.wav\r\nfile:///b.wav\r\nfile:///c%20d.wav\r\n";
    // The data has to be in place before the drop is sent, because it is read while that event is
    // handled.
    native->setDropData({{"text/uri-list", std::vector<std::uint8_t>(list.begin(), list.end())}});
    // With input blocked the drop is answered with 0 and no paths reach the signal. The same drop
    // goes through after unblocking, so the block alone makes the difference.
    window->getFrame()->blockInput();
    system.send(*native, drag(WindowEvent::Type::Drop, {"text/uri-list"}, copyOrMove));
    EXPECT_TRUE(dropped.empty());
    EXPECT_EQ(native->getDragAnswer(), 0u);
    window->getFrame()->unblockInput();
    system.send(*native, drag(WindowEvent::Type::Drop, {"text/uri-list"}, copyOrMove));
    // One call carries the three paths together, with %20 turned back into a space.
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(dropped[0], (std::vector<String>{String("/a.wav"), String("/b.wav"), String("/c d.wav")}));
    EXPECT_EQ(native->getDragAnswer(), Platform::DragCopy);
    window->destroy(true);
}

TEST_F(DragAndDrop, AWindowThatTakesTheDragAnswersAndReadsItsData)
{
    auto window = embed();
    auto* native = nativeOf(*window);
    // Declared after the window, so the target is destroyed before the window object it belongs
    // to.
    auto target = std::make_unique<DropWindow>(window->getFrame(), DragInfo::Move);
    target->setRect(0, 0, 200, 200);
    target->setDragTypes({String("Color")});
    target->show();
    int heardOver = 0;
    // Counts what the host window hears; a drag that the target takes must not reach it.
    window->filesDraggedOver.connect([&](const UI::Point&) { ++heardOver; });
    const std::string colour = "0xFF336699";
    const std::string type = "application/x-com.halvorn.datatype.Color";
    native->setDropData({{type, std::vector<std::uint8_t>(colour.begin(), colour.end())}});

    // The window's move stays a move on the way out, where unmapped bits would have made it a link.
    const std::uint32_t all = Platform::DragCopy | Platform::DragMove | Platform::DragLink;
    system.send(*native, drag(WindowEvent::Type::DragEnter, {type}, all));
    EXPECT_EQ(native->getDragAnswer(), Platform::DragMove);
    EXPECT_EQ(heardOver, 0);
    // A source that allows no move gets no move.
    system.send(*native, drag(WindowEvent::Type::DragMotion, {type}, Platform::DragCopy));
    // The target's move is cut down to what the source offers. Move and copy have no bit in
    // common, which leaves 0.
    EXPECT_EQ(native->getDragAnswer(), 0u);
    // A motion with all three operations takes back the refusal before the drop.
    system.send(*native, drag(WindowEvent::Type::DragMotion, {type}, all));
    system.send(*native, drag(WindowEvent::Type::Drop, {type}, all));
    EXPECT_EQ(target->dropped, String(colour.c_str()));
    EXPECT_FALSE(target->fitsSmall);
    EXPECT_TRUE(target->fitsLarge);
    // 10 bytes: the size counts no terminator.
    EXPECT_EQ(target->size, colour.size());
    window->destroy(true);
}

} // namespace

TEST_F(DragAndDrop, ADragCarriesItsPictureAndTellsItsSourceOfEachMove)
{
    auto window = embed();
    // Distinct words, so that a picture read with the wrong stride or corner shows.
    auto picture = UI::DIBits::create(UI::Size(3, 2), checked_value<unsigned>());
    for (int i = 0; i < 6; ++i)
        picture->pixels[i] = 0xFF000000u | static_cast<unsigned>(0x111111 * (i + 1));
    DragSource source;
    source.setImage(picture, UI::Point(2, 1));
    source.setTextProvider(String("String"), [] { return String("blue"); });
    std::vector<UI::Point> began, moved, ended;
    std::vector<unsigned> endedWith;
    source.dragBegan.connect([&](const UI::Point& p) { began.push_back(p); });
    source.dragMoved.connect([&](const UI::Point& p) { moved.push_back(p); });
    source.dragEnded.connect([&](const UI::Point& p, unsigned operation) {
        ended.push_back(p);
        endedWith.push_back(operation);
    });
    // The drag starts at (30, 40), passes through the two points and ends as a copy at the last
    // one, which is where dragEnded must report it.
    system.setPointerPosition({30, 40});
    system.setDragPath({{35, 42}, {60, 80}});
    system.setDragResult(Platform::DragCopy);
    window->startDrag(source);

    EXPECT_EQ(began, (std::vector<UI::Point>{UI::Point(30, 40)}));
    EXPECT_EQ(moved, (std::vector<UI::Point>{UI::Point(35, 42), UI::Point(60, 80)}));
    EXPECT_EQ(ended, (std::vector<UI::Point>{UI::Point(60, 80)}));
    // The platform's copy bit has been translated into the toolkit's own by the time the source
    // hears of it.
    EXPECT_EQ(endedWith, (std::vector<unsigned>{DragSource::kCopy}));
    // A reference, so after dragFile() below it shows the new drag without being fetched again.
    const auto& drag = system.getLastDrag();
    ASSERT_TRUE(drag);
    EXPECT_EQ(drag->image, std::vector<std::uint32_t>(picture->pixels, picture->pixels + 6));
    EXPECT_EQ(drag->imageWidth, 3);
    EXPECT_EQ(drag->imageHeight, 2);
    EXPECT_EQ(drag->hotSpot, (Platform::WindowPoint{2, 1}));
    ASSERT_EQ(drag->entries.size(), 1u);
    EXPECT_EQ(drag->entries[0].type, "text/plain;charset=utf-8");

    // A file's picture starts with its offset point on the drag's start and keeps its distance from the
    // pointer, which has already moved on.
    UI::Native::DIBSection filePicture(UI::Size(4, 3), 1.0f);
    // Written through the stride, which may be wider than the 4 pixels of a row. The recorded
    // image must be packed, so the value y * 4 + x is expected at that same index.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            filePicture.getPixels()[y * filePicture.getStride() + x] = 0xFF000000u | static_cast<unsigned>(y * 4 + x);
    system.setPointerPosition({100, 100});
    // An empty path: the pointer stays where it is after the start.
    system.setDragPath({});
    // The hot spot is pointer minus start plus offset: 100 - 98 + 1 = 3 across and 100 - 97 + 2 =
    // 5 down.
    window->dragFile(String("/tmp/take.wav"), UI::Point(98, 97), &filePicture, UI::Point(1, 2));
    ASSERT_TRUE(drag);
    EXPECT_EQ(drag->hotSpot, (Platform::WindowPoint{3, 5}));
    ASSERT_EQ(drag->image.size(), 12u);
    for (std::uint32_t i = 0; i < 12; ++i)
        EXPECT_EQ(drag->image[i], 0xFF000000u | i) << i;
    ASSERT_EQ(drag->entries.size(), 1u);
    EXPECT_EQ(drag->entries[0].type, "text/uri-list");
    window->destroy(true);
}

TEST_F(DragAndDrop, ATargetHearsARestingDragAndARefusedDragsPictureSlidesBackToItsStart)
{
    auto window = embed();
    auto* native = nativeOf(*window);
    auto target = std::make_unique<DropWindow>(window->getFrame(), DragInfo::Copy);
    target->setRect(0, 0, 200, 200);
    target->setDragTypes({String("Color")});
    target->show();
    pump();
    DragSource source;
    source.setImage(UI::DIBits::create(UI::Size(6, 4), checked_value<unsigned>()), UI::Point(1, 1));
    source.setTextProvider(String("Color"), [] { return String("0xFF336699"); });
    // Drag paths are in screen coordinates while the target hears its own, so origin + (50, 40)
    // arrives as (50, 40).
    const Platform::WindowPoint origin = native->getScreenOrigin();
    const Platform::WindowPoint start{origin.x + 10, origin.y + 10}, rest{origin.x + 50, origin.y + 40};

    // Resting over the target for 300 ms: an update every 50 ms at the resting point, then the drop.
    system.setPointerPosition(start);
    // The first point makes the drag enter the target, the second is a move over it.
    system.setDragPath({{origin.x + 20, origin.y + 20}, rest});
    system.setDragRest(300);
    window->startDrag(source);
    EXPECT_EQ(target->dropped, String("0xFF336699"));
    // One move on arrival and 300 / 50 = 6 updates while resting make 7.
    EXPECT_EQ(std::count(target->heardOver.begin(), target->heardOver.end(), UI::Point(50, 40)), 1 + 300 / 50);
    ASSERT_TRUE(system.getLastDrag());
    EXPECT_TRUE(system.getLastDrag()->slideBack.empty()) << "a taken drop's picture goes at once";
    EXPECT_EQ(system.getLastDrag()->pictureShownAfterReleaseMs, 0);

    // Over the target, then resting where nothing takes it: no more updates, and the picture travels back.
    target->heardOver.clear();
    target->dropped = String();
    system.setPointerPosition(start);
    // The first point now only enters, which DropWindow doesn't record, and the second lies far
    // outside the 400 x 300 editor.
    system.setDragPath({rest, {origin.x + 900, origin.y + 700}});
    system.setDragResult(0);
    window->startDrag(source);
    EXPECT_EQ(target->heardOver.size(), 0u) << "the drag entered once and left";
    EXPECT_EQ(target->dropped, String());
    const auto& slide = system.getLastDrag()->slideBack;
    // Also guards front() and back() below, which need a list that isn't empty.
    ASSERT_GE(slide.size(), 3u);
    auto distance = [&](Platform::WindowPoint p) { return std::hypot(p.x - start.x, p.y - start.y); };
    // The release point is hypot(890, 690), about 1126 pixels, from the start, and the first
    // recorded position must already be nearer.
    EXPECT_LT(distance(slide.front()), distance({origin.x + 900, origin.y + 700}));
    // Strictly nearer with each step, so the picture may neither pause nor turn round on its way.
    for (std::size_t i = 1; i < slide.size(); ++i)
        EXPECT_LT(distance(slide[i]), distance(slide[i - 1])) << i;
    EXPECT_EQ(slide.back(), start);
    EXPECT_EQ(system.getLastDrag()->pictureShownAfterReleaseMs, 250);

    // A file dragged out and let go nowhere comes back to where its drag began as well.
    UI::Native::DIBSection filePicture(UI::Size(4, 3), 1.0f);
    system.setPointerPosition({100, 100});
    system.setDragPath({{300, 300}});
    // Replaces the 300 ms rest set for the drags above.
    system.setDragRest(0);
    window->dragFile(String("/tmp/take.wav"), UI::Point(100, 100), &filePicture, UI::Point(1, 2));
    ASSERT_FALSE(system.getLastDrag()->slideBack.empty());
    EXPECT_EQ(system.getLastDrag()->slideBack.back(), (Platform::WindowPoint{100, 100}));
    window->destroy(true);
}
