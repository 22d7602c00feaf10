/*
 * Copies part of a frame's back buffer into an opaque picture and sends it to a PNG file or the
 * clipboard; a separate helper reads one screen pixel. Both flows go through captureContextBitmap,
 * whose result has its own pixels, so a later repaint cannot change the picture. Saving shoots the
 * buffer as it stands, while copying first repaints with the design overlay off and must put the
 * frame back afterwards.
 */
#include "ui/draw/Screenshot.h"

#include "base/ConfigFile.h"
#include "base/File.h"
#include "base/Path.h"
#include "platform/X11PixelWindow.h"
#include "ui/draw/Bitmap.h"
#include "ui/draw/Blit.h"
#include "ui/draw/DIBSection.h"
#include "ui/draw/MemoryDrawContext.h"

namespace UI {

namespace {

constexpr std::uint32_t kOpaque = 0xFF000000u;

} // namespace

std::shared_ptr<DIBits> captureContextBitmap(const MemoryDrawContext* context, float scale, const Rect& rect)
{
    if (!context)
        return nullptr;
    const auto& buffer = context->getDIBSection();
    if (rect.isEmpty())
        return nullptr;
    // A buffer that is missing or has no pixels counts as 0 by 0, so the cut leaves no rows and
    // the loop below never follows the pointer.
    const Size bufferSize = buffer && buffer->getPixels() ? buffer->getSize() : Size(0, 0);
    const Rect c = Rect::intersect(Rect::scaled(rect, scale), Rect(Point(0, 0), bufferSize));
    // A rectangle wholly outside the buffer gives an empty bitmap here, not null and not a
    // negative size; writeBitmapPNG turns such a bitmap away.
    auto bits = DIBits::create({std::max(c.width(), 0), std::max(c.height(), 0)}, {});
    bits->setScaleFactor(scale);
    // Straight from the back buffer's rows: the same pixels as a full snapshot cut down, without the copy.
    for (int y = 0; y < bits->height; ++y) {
        const std::uint32_t* from
            = buffer->getPixels() + static_cast<std::ptrdiff_t>(c.top + y) * buffer->getStride() + c.left;
        std::uint32_t* to = bits->row(y);
        for (int x = 0; x < bits->width; ++x)
            to[x] = from[x] | kOpaque;
    }
    return bits;
}

int writeBitmapPNG(const std::shared_ptr<DIBits>& bitmap, const String& path, PNGProgressFunction progress,
    void* progressData, bool optimize)
{
    if (!bitmap || !bitmap->pixels || bitmap->width <= 0 || bitmap->height <= 0)
        return kPNGWriteFailed;
    const auto width = static_cast<unsigned>(bitmap->width), height = static_cast<unsigned>(bitmap->height);
    Bmp::Bitmap planes(width, height);
    for (unsigned y = 0; y < height; ++y) {
        const std::uint32_t* row = bitmap->row(static_cast<int>(y));
        for (unsigned x = 0; x < width; ++x) {
            // The planes take each channel as a float from 0 to 255. The alpha byte is left
            // behind, which is why the file is opaque whatever the bitmap holds.
            planes.redRows[y][x] = static_cast<float>((row[x] >> 16) & 0xFFu);
            planes.greenRows[y][x] = static_cast<float>((row[x] >> 8) & 0xFFu);
            planes.blueRows[y][x] = static_cast<float>(row[x] & 0xFFu);
        }
    }
    PNGEncodeOptions options;
    options.filter = 5;
    options.strategy = 0;
    options.matchDistance = 4096;
    options.memLevel = 9;
    options.reduceColors = true;
    options.sortPalette = true;
    return encodePNG(Util::Path::NormalizeFile(path), planes, false, optimize, progress, progressData, options);
}

std::uint32_t getScreenPixelColor(Point screenPoint)
{
    std::uint32_t colour = 0;
    if (!Platform::readScreenPixel(screenPoint.x, screenPoint.y, colour))
        return kOpaque;
    return kOpaque | (colour & 0x00FFFFFFu);
}

void saveScreenshot(ScreenshotHost& host)
{
    Util::ConfigFile preferences(kScreenshotPreferencesDomain);
    const String folder = Util::Path::MakeFolder(preferences.GetString(kLastScreenshotFolderKey, String()));
    const String fileName = preferences.GetString(kLastScreenshotFilenameKey, String());
    String path = host.chooseSavePath("Save Screenshot", folder, fileName, "Screenshots (*.png)", "*.png");
    if (path.IsEmpty())
        return;
    // The extension is settled before the overwrite question, so the question is about the name
    // really written: "shot" becomes "shot.png", while "shot.PNG" stays as it is.
    if (Util::Path::Extension(path).ToLower() != "png")
        path = Util::Path::MakeAbsolute(Util::Path::NormalizeFile(path) + ".png");
    if (Util::File::Exists(path)
        && !host.askYesNo("Confirm Overwrite",
            String("The file %1 already exists, are you sure you want to overwrite it?")
                .Arg(Util::Path::FileName(path))))
        return;
    // Reached only with a final path, so a cancelled panel or a refused overwrite leaves the
    // remembered place alone.
    preferences.SetString(kLastScreenshotFolderKey, Util::Path::Normalize(Util::Path::Directory(path)));
    preferences.SetString(kLastScreenshotFilenameKey, Util::Path::FileName(path));
    const Rect capture = host.getCaptureRect();
    // The frame is not repainted: the file shows what the last paint left in the back buffer.
    if (!capture.isEmpty())
        writeBitmapPNG(
            captureContextBitmap(host.getDrawContext(), host.getScaleFactor(), capture), path, nullptr, nullptr, true);
    preferences.Synchronize();
}

void copyScreenshot(ScreenshotHost& host)
{
    if (!host.getDrawContext())
        return;
    const Rect capture = host.getCaptureRect();
    if (capture.isEmpty())
        return;
    // The design overlay must not appear in the picture, so the frame is painted once without it, shot,
    // and painted again as it was.
    const bool designWasDisabled = host.isRuntimeDesignDisabled();
    host.setRuntimeDesignDisabled(true);
    host.repaintWholeFrame();
    const auto bits = captureContextBitmap(host.getDrawContext(), host.getScaleFactor(), capture);
    // Put back before either repaint below, so the frame returns to its earlier look even when the
    // capture gave nothing.
    host.setRuntimeDesignDisabled(designWasDisabled);
    if (!bits) {
        host.repaintWholeFrame();
        return;
    }
    // The bitmap's sides are already device pixels, hence scale 1 for the image.
    Native::DIBSection image(Size(bits->width, bits->height), 1.0f);
    if (image.getPixels())
        blitDIBits(*bits, bits->getBounds(), image, Point(0, 0), 255, {});
    host.repaintWholeFrame();
    host.putImageOnClipboard(image);
}

} // namespace UI
