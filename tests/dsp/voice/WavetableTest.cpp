/*
 * Checks that wavetable bytes parse into tables, that those tables read back the right samples,
 * and that the manager shares what it has loaded. Small builders turn sample lists into file
 * images of either layout, which go straight to the parser or, through a temporary folder, to a
 * manager that reads them from disk. The cache tests delete a file after loading it, so a later
 * load can only succeed from memory. They compare pointers rather than contents, since a second
 * read would give equal samples in a new object.
 */
#include "base/Dictionary.h"
#include "base/DictionaryJSON.h"
#include "dsp/voice/WavetableManager.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

using Instrument::Wavetable;
using Instrument::WavetableManager;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr float kRate = 48000.0f;
constexpr double kPi = 3.14159265358979323846;

void PutUInt(Bytes& out, std::uint32_t v, unsigned bytes = 4)
{
    for (unsigned i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

Bytes FloatBytes(const std::vector<float>& values)
{
    Bytes out(values.size() * 4);
    // An empty vector may give a null pointer, which memcpy must not get even for zero bytes.
    if (!values.empty())
        std::memcpy(out.data(), values.data(), out.size());
    return out;
}

/// One table entry of a version-2 description; `skip` leaves a key out.
Util::Dictionary Entry(
    std::uint32_t harmonics, std::uint32_t stride, std::uint32_t shapes, const Bytes& data, const char* skip = "")
{
    Util::Dictionary d;
    auto put = [&](const char* key, std::uint32_t v) {
        if (std::strcmp(key, skip) != 0)
            d.SetUInt(String(key), v);
    };
    put("Harmonics", harmonics);
    put("Stride", stride);
    put("Distinct Shapes", shapes);
    put("Total Shapes", shapes);
    if (std::strcmp("Wave Data", skip) != 0)
        d.SetBytes(String("Wave Data"), data);
    return d;
}

// The JSON text starts right after six bytes, four of magic and two of version, and runs to the
// end.
Bytes VersionTwo(const Util::Dictionary& root)
{
    Bytes out;
    PutUInt(out, WavetableManager::kMagic);
    PutUInt(out, 2, 2);
    const std::string text = Util::DictionaryToJSON(root);
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

// Lays out a 24-byte header and then raw floats: magic at 0, version at 4, two zero bytes at 6,
// stride at 8. No shape count is stored, so it has to follow from the data's size: 256 floats at
// stride 64 make 4 shapes.
Bytes VersionOne(std::uint32_t stride, const std::vector<float>& samples, std::uint32_t version = 1)
{
    Bytes out;
    PutUInt(out, WavetableManager::kMagic);
    PutUInt(out, version, 2);
    PutUInt(out, 0, 2);
    PutUInt(out, stride);
    // Fills bytes 12 to 23 with zeros. It must come before the samples are appended, or it would
    // cut them off.
    out.resize(24, 0);
    const Bytes data = FloatBytes(samples);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

std::vector<float> Sine(unsigned length, unsigned cycles = 1)
{
    std::vector<float> v(length);
    for (unsigned i = 0; i < length; ++i)
        v[i] = static_cast<float>(std::sin(2.0 * kPi * cycles * i / length));
    return v;
}

/// Four shapes of 64 samples holding the constants 0, 1, 2 and 3.
std::vector<float> Steps()
{
    std::vector<float> v;
    for (int shape = 0; shape < 4; ++shape)
        v.insert(v.end(), 64, static_cast<float>(shape));
    return v;
}

struct Folder {
    Folder()
    {
        path = home.dataFolder() + "Wavetables/";
        std::filesystem::create_directories(path);
    }
    void Write(const std::string& name, const Bytes& bytes)
    {
        // The stream is a temporary that closes at the end of the statement, so the bytes are
        // written out before a manager opens the file.
        std::ofstream(path + name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    TestSupport::TestHome home;
    std::string path;
};

} // namespace

TEST(Wavetables, ReadsEveryVariantOfAVersionTwoFile)
{
    Util::Dictionary root;
    root.SetDictionary(String("a"), Entry(1, 256, 1, FloatBytes(Sine(256))));
    root.SetDictionary(String("b"), Entry(4, 256, 1, FloatBytes(Sine(256, 4))));
    const auto parsed = WavetableManager::parseWavetables(VersionTwo(root), kRate);
    ASSERT_TRUE(parsed.IsValid());
    ASSERT_EQ(parsed.Value().size(), 2u);
    const Wavetable& four = *parsed.Value().at(4);
    EXPECT_EQ(four.length(), 256u);
    EXPECT_EQ(four.shapeCount(), 1u);
    // Whole and fractional positions. 255.5 lies between the last sample and the first of the next
    // cycle, about -0.098 and 0, so the expected -0.049 comes out only if the read wraps.
    for (double position : {0.0, 10.0, 10.5, 100.25, 255.5}) {
        const double expected = std::sin(2.0 * kPi * 4.0 * position / 256.0);
        EXPECT_NEAR(four.sampleAt(0, position, 0.0), expected, 1e-3) << position;
    }
    EXPECT_EQ(parsed.Value().at(1)->interpolator(), four.interpolator()) << "tables of one rate share their sinc";
}

TEST(Wavetables, RefusesMalformedFilesWhole)
{
    const Bytes sine = FloatBytes(Sine(64));
    Bytes shortData = sine;
    shortData.resize(sine.size() - 4);
    // Puts a well-formed table beside the one under test, so a parser that merely skipped bad
    // tables would still return something and fail the check.
    auto withEntry = [](Util::Dictionary entry) {
        Util::Dictionary root;
        root.SetDictionary(String("good"), Entry(2, 64, 1, FloatBytes(Sine(64))));
        root.SetDictionary(String("this"), std::move(entry));
        return VersionTwo(root);
    };
    Util::Dictionary signedStride = Entry(1, 64, 1, sine);
    signedStride.SetInt(String("Stride"), 64);
    // 2^31 shapes of 2^31 samples: the byte count wraps to 0 in 64 bits unless it is checked with care.
    Util::Dictionary huge = Entry(1, 0x80000000u, 1, {});
    // The data is empty, so a byte count that wrapped to 0 would seem to match it.
    huge.SetUInt(String("Total Shapes"), 0x80000000u);
    Bytes wrongMagic = VersionOne(64, Sine(64));
    wrongMagic[0] ^= 1;

    const std::vector<std::pair<const char*, Bytes>> cases{
        {"a table without Distinct Shapes", withEntry(Entry(1, 64, 1, sine, "Distinct Shapes"))},
        {"a table without Wave Data", withEntry(Entry(1, 64, 1, sine, "Wave Data"))},
        {"a signed stride", withEntry(signedStride)},
        {"data one float short", withEntry(Entry(1, 64, 1, shortData))},
        {"stride 0", withEntry(Entry(1, 0, 1, {}))},
        {"a count that overflows", withEntry(huge)},
        {"version 3", VersionOne(64, Sine(64), 3)},
        {"a wrong magic", wrongMagic},
        {"a version-0 file of only a header", VersionOne(64, {}, 0)},
        {"an old file with stride 0", VersionOne(0, Sine(64))},
        {"text that is not JSON",
            [] {
                Bytes b = VersionOne(1, {}, 2);
                b.resize(6);
                b.insert(b.end(), {'{', 'x', '\n'});
                return b;
            }()},
        {"five bytes", Bytes{0x1E, 0xAB, 0xF7, 0xFF, 2}},
    };
    for (const auto& [what, bytes] : cases)
        EXPECT_FALSE(WavetableManager::parseWavetables(bytes, kRate).IsValid()) << what;
}

TEST(Wavetables, AnOldFileGivesOneTableKeyedByHalfItsStride)
{
    // 2048 samples at stride 2048 make one shape. This layout stores no harmonic count, so the key
    // is taken from the stride: 2048 / 2 = 1024.
    const auto parsed = WavetableManager::parseWavetables(VersionOne(2048, Sine(2048)), kRate);
    ASSERT_TRUE(parsed.IsValid());
    ASSERT_EQ(parsed.Value().size(), 1u);
    EXPECT_EQ(parsed.Value().begin()->first, 1024u);
    EXPECT_EQ(parsed.Value().begin()->second->shapeCount(), 1u);
}

TEST(Wavetables, ShapePositionPicksTheNearestShape)
{
    const auto parsed = WavetableManager::parseWavetables(VersionOne(64, Steps()), kRate);
    ASSERT_TRUE(parsed.IsValid());
    const Wavetable& table = *parsed.Value().begin()->second;
    ASSERT_EQ(table.shapeCount(), 4u);
    // With 4 shapes the position is scaled by 3 and rounded: 0.5 gives 1.5 and so shape 2, 0.3
    // gives 0.9 and so shape 1. Past 1 the result is 0 and not the last shape's 3, so positions
    // are not clamped; NaN gives 0 too.
    for (auto [shape, value] : {std::pair{0.0, 0.0f}, {1.0, 3.0f}, {0.5, 2.0f}, {0.3, 1.0f}, {1.0001, 0.0f},
             {std::numeric_limits<double>::quiet_NaN(), 0.0f}})
        EXPECT_NEAR(table.sampleAt(0, 20.0, shape), value, 1e-4) << shape;
    // Shape position 1 holds the value 3, so a 0 here shows that nothing was read. Valid positions
    // run from 0 to just below the stride of 64.
    EXPECT_EQ(table.sampleAt(0, 64.0, 1.0), 0.0f) << "a position at the stride is outside";
    EXPECT_EQ(table.sampleAt(1, 20.0, 1.0), 0.0f) << "a channel the table lacks";
}

TEST(Wavetables, TheFirstChannelsShapeIndexFollowsEverySampleSet)
{
    // A table with no sample, then samples of 2 and of 3 shapes of 64 and a mono one of a single shape:
    // the index kept for channel 0 reads the newest sample's values, each shape with its guard around
    // it repeating the shape as a read that wraps finds it, and knows its last shape.
    Wavetable table(64, kRate);
    EXPECT_EQ(table.firstChannelShapes().first, nullptr);
    EXPECT_EQ(table.firstChannelShapes().stride, 64.0);
    for (auto [shapes, channels] : {std::pair{2u, 2u}, {3u, 1u}, {1u, 1u}}) {
        auto sample = std::make_shared<Instrument::Sample>(64 * shapes, channels, kRate);
        // Each value occurs once and none is 0, so a copy that is off by a sample or a shape
        // cannot match.
        for (uint32_t i = 0; i < 64 * shapes; ++i)
            sample->channel(0)[i] = static_cast<float>(i) + 0.5f;
        table.setSample(sample, static_cast<int>(shapes));
        const Wavetable::ShapeIndex& kept = table.firstChannelShapes();
        ASSERT_NE(kept.first, nullptr);
        EXPECT_EQ(kept.guard, table.interpolator()->WrapGuard());
        EXPECT_GT(kept.guard, 0u) << "the wavetables' interpolator reads across the wrap in groups";
        EXPECT_EQ(kept.lastShape, static_cast<double>(shapes - 1)) << shapes << " shapes";
        EXPECT_EQ(kept.stride, 64.0);
        EXPECT_EQ(kept.strideSamples, 64 + 2 * static_cast<int64_t>(kept.guard));
        for (uint32_t shape = 0; shape < shapes; ++shape) {
            // The shape's start as the reads find it, then every value from the guard before to the one after.
            const float* start = kept.start(10.0, shapes == 1 ? 0.0 : static_cast<double>(shape) / (shapes - 1));
            ASSERT_EQ(start, kept.first + shape * kept.strideSamples) << shapes << " shapes, shape " << shape;
            // Starts below zero, hence the signed cast before negating. Adding 64 before the
            // remainder keeps it from going negative for a guard of up to 64: j = -1 gives 63, and
            // j = 64 gives 0.
            for (int64_t j = -static_cast<int64_t>(kept.guard); j < 64 + static_cast<int64_t>(kept.guard); ++j)
                ASSERT_EQ(start[j], sample->channel(0)[shape * 64 + (j + 64) % 64])
                    << shapes << " shapes, shape " << shape << ", sample " << j;
        }
    }
    table.setSample(nullptr, 1);
    EXPECT_EQ(table.firstChannelShapes().first, nullptr) << "a table whose sample is taken away reads nothing";
}

TEST(WavetableManager, CachesSetsWhileTheyAreHeld)
{
    Folder folder;
    folder.Write("Saw.wavetable", VersionOne(64, Sine(64)));
    folder.Write("Sine.wavetable", VersionOne(128, Sine(128)));
    WavetableManager manager([&] { return String(folder.path); }, kRate);

    auto first = manager.loadWavetables(String("Saw.wavetable"));
    ASSERT_NE(first, nullptr);
    std::filesystem::remove(folder.path + "Saw.wavetable");
    EXPECT_EQ(manager.loadWavetables(String("Saw.wavetable")), first) << "no second read";

    first.reset();
    // Loading another set is what drops the ones nobody holds. Saw would then have to come from
    // disk, where it is gone.
    EXPECT_NE(manager.loadFromSource(String("Sine.wavetable")), nullptr);
    EXPECT_EQ(manager.loadWavetables(String("Saw.wavetable")), nullptr) << "the released set was dropped";
    EXPECT_EQ(manager.loadWavetables(String("Missing.wavetable")), nullptr);
}

TEST(WavetableManager, KeepsAFamilyWhileAnyOfItsTablesIsHeld)
{
    // A synthesizer keeps the tables of a family, not the family: whoever asks for it next gets those
    // same tables rather than a second copy to read.
    Folder folder;
    folder.Write("Saw.wavetable", VersionOne(64, Sine(64)));
    folder.Write("Sine.wavetable", VersionOne(128, Sine(128)));
    WavetableManager manager([&] { return String(folder.path); }, kRate);

    auto family = manager.loadWavetables(String("Saw.wavetable"));
    ASSERT_NE(family, nullptr);
    std::shared_ptr<Wavetable> kept = family->begin()->second;
    family.reset();
    // This load would sweep out Saw if holding one table did not count as holding its family.
    EXPECT_NE(manager.loadWavetables(String("Sine.wavetable")), nullptr);
    auto again = manager.loadWavetables(String("Saw.wavetable"));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->begin()->second, kept) << "the same table, not one read again";

    kept.reset();
    again.reset();
    // Sweeps out released families without loading another. Both pointers have to be reset first,
    // since either one would keep Saw cached, and the file is removed only afterwards so that the
    // last load has nowhere to read from.
    manager.purgeReleased();
    std::filesystem::remove(folder.path + "Saw.wavetable");
    EXPECT_EQ(manager.loadWavetables(String("Saw.wavetable")), nullptr)
        << "dropped once nothing holds the family or its tables";
}

TEST(WavetableManager, LoadFromSourceTakesTheRichestVariant)
{
    Folder folder;
    Util::Dictionary root;
    // Both variants hold the same samples, so only the Harmonics key tells them apart: 64 wins
    // over 8.
    root.SetDictionary(String("x"), Entry(64, 128, 1, FloatBytes(Sine(128))));
    root.SetDictionary(String("y"), Entry(8, 128, 1, FloatBytes(Sine(128))));
    folder.Write("Ladder.wavetable", VersionTwo(root));
    WavetableManager manager([&] { return String(folder.path); }, kRate);
    const auto set = manager.loadWavetables(String("Ladder.wavetable"));
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(manager.loadFromSource(String("Ladder.wavetable")), set->at(64));
}

TEST(WavetableManager, NamesThatCouldLeaveTheFolderGiveNull)
{
    Folder folder;
    // The refused files really exist, so a null result comes from the name and not from a failed
    // open. The sub folder is made before its file, as ofstream creates no directories.
    folder.Write("../Outside.wavetable", VersionOne(64, Sine(64)));
    std::filesystem::create_directories(folder.path + "sub");
    folder.Write("sub/Inner.wavetable", VersionOne(64, Sine(64)));
    WavetableManager manager([&] { return String(folder.path); }, kRate);
    for (const char* name : {"../Outside.wavetable", "sub/Inner.wavetable", "sub\\Inner.wavetable", "..", ""})
        EXPECT_EQ(manager.loadWavetables(String(name)), nullptr) << name;
}
