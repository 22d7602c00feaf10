/*
 * Checks the resource registry against real archives and override folders on disk. An archive is
 * an index of entries, each a name, a zero byte, then offset and size as little-endian 32-bit
 * integers, closed by one more zero byte, with the resource bytes behind it. The archive tests
 * write one below ResourceFolder's base, point a new registry at it and compare what lookup()
 * returns. Each attempt needs a new registry, because a successful load is not replaced by a later
 * one.
 */
#include "base/Resources.h"

#include "support/CommandOutput.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using TestSupport::shellQuoted;
using Util::Resources;

// An archive writer of its own, for checking the loader against something other than our packer. It writes the
// entries in the order given and their bytes in reverse order after a gap, so only the offsets can lead a
// reader to the right bytes.
constexpr const char* kPythonPacker = R"(
import struct, sys
out, pairs = sys.argv[1], sys.argv[2:]
entries = [(pairs[i].encode("utf-8"), open(pairs[i + 1], "rb").read()) for i in range(0, len(pairs), 2)]
index_length = sum(len(n) + 9 for n, _ in entries) + 1
position = index_length + 3
offsets = {}
for i in reversed(range(len(entries))):
    offsets[i] = position
    position += len(entries[i][1])
index = b"".join(n + b"\0" + struct.pack("<ii", offsets[i], len(d)) for i, (n, d) in enumerate(entries)) + b"\0"
data = b"".join(entries[i][1] for i in reversed(range(len(entries))))
open(out, "wb").write(index + b"\xee" * 3 + data)
)";

// Paths for one test. home has to stay the first member, because base and sources are built from
// it and members are initialised in declaration order.
struct ResourceFolder {
    TestSupport::TestHome home;
    std::string base = home.root() + "bundle/";
    std::string sources = home.root() + "sources/";

    // Packs (name, contents) pairs with the independent packer into `archivePath`.
    void pack(const std::string& archivePath, const std::vector<std::pair<std::string, std::string>>& entries) const
    {
        std::string command = "python3 -c " + shellQuoted(kPythonPacker) + " " + shellQuoted(archivePath);
        // Each source file is named by its position and not by the resource name, so two entries
        // with the same name keep separate contents.
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const std::string source = sources + std::to_string(i);
            ASSERT_TRUE(TestSupport::writeFile(source, entries[i].second));
            command += " " + shellQuoted(entries[i].first) + " " + shellQuoted(source);
        }
        std::filesystem::create_directories(std::filesystem::path(archivePath).parent_path());
        TestSupport::commandOutput(command);
        ASSERT_TRUE(std::filesystem::exists(archivePath)) << command;
    }
};

std::string lookup(Resources& resources, const char* name)
{
    const std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
    resources.Lookup(name, data, size);
    if (!data)
        return "<none>";
    return std::string(reinterpret_cast<const char*>(data), size);
}

std::vector<std::string> names(const Resources& resources)
{
    std::vector<std::string> out;
    for (const String& name : resources.GetNames())
        out.push_back(name.ToStdString());
    return out;
}

// Sets a file's age explicitly, so two writes made in quick succession still carry clearly
// different times.
void setModificationTime(const std::string& path, int secondsAgo)
{
    using namespace std::chrono;
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - seconds(secondsAgo));
}

// Entries with the same name collapse into one and the last in the index wins, so four entries
// give three names. Names match exactly, including case. In byte order 'S' sorts before 'p', which
// puts the style sheet ahead of the image.
TEST(Resources, LoadsAnArchivePackedByAnotherProgram)
{
    ResourceFolder folder;
    // The image name is split after \xB6 because a hex escape takes in every hex digit that
    // follows, and the b of b.png is one. The image's length of 6 is given because its bytes
    // include a zero.
    folder.pack(folder.base + "Resources/resources.resembed",
        {{"UI/StyleSheet.json", "{\"Classes\":[]}"},
            {"UI/png/Kn\xC3\xB6"
             "b.png",
                std::string("\x89PNG\0\x01", 6)},
            {"DSP/Empty.txt", ""}, {"UI/StyleSheet.json", "later wins"}});
    Resources resources;
    ASSERT_TRUE(resources.SetBaseLocation(String(folder.base.c_str())));
    EXPECT_EQ(names(resources),
        (std::vector<std::string>{"DSP/Empty.txt", "UI/StyleSheet.json",
            "UI/png/Kn\xC3\xB6"
            "b.png"}));
    EXPECT_EQ(lookup(resources, "UI/StyleSheet.json"), "later wins");
    EXPECT_EQ(lookup(resources,
                  "UI/png/Kn\xC3\xB6"
                  "b.png"),
        std::string("\x89PNG\0\x01", 6));
    // Find gives an empty view for an empty resource as well as for a missing one; the pointer
    // from Lookup tells them apart.
    EXPECT_EQ(resources.Find("DSP/Empty.txt").size(), 0u);
    for (const char* absent : {"ui/stylesheet.json", "UI/StyleSheet", "", "Missing"}) {
        EXPECT_EQ(lookup(resources, absent), "<none>") << absent;
        EXPECT_TRUE(resources.Find(absent).empty()) << absent;
    }
}

TEST(Resources, OurPackerWritesTheSameBytesEveryTimeAndTheLoaderAgrees)
{
    ResourceFolder folder;
    const std::string tree = folder.home.root() + "tree/";
    const std::vector<std::pair<std::string, std::string>> files
        = {{"UI/Layout/Main.layout", "<layout/>"}, {"UI/StyleSheet.json", "{}"},
            {"DSP/AutomatableParamList.txt", "Gain\n"}, {"UI/png/a.png", std::string("\0\1\2", 3)}, {"DSP/Z.txt", ""}};
    for (const auto& [name, bytes] : files)
        ASSERT_TRUE(TestSupport::writeFile(tree + name, bytes));
    // Neither hidden files nor excluded top-level folders go in.
    ASSERT_TRUE(TestSupport::writeFile(tree + ".hidden", "x"));
    ASSERT_TRUE(TestSupport::writeFile(tree + "tools/Packer.cpp", "x"));

    const auto packWithOurs = [&](const std::string& out) {
        // The echo runs only if the packer exits with zero, so "packed\n" shows success, and
        // anything else in the captured output would fail the comparison.
        return TestSupport::commandOutput(std::string(TESSALY_RESOURCE_PACKER) + " " + shellQuoted(tree) + " "
            + shellQuoted(out) + " --exclude tools && echo packed");
    };
    ASSERT_EQ(packWithOurs(folder.base + "Resources/resources.resembed"), "packed\n");
    // One input is made an hour older between the two runs, so a file time stored in the archive
    // would show up as a difference.
    setModificationTime(tree + "UI/StyleSheet.json", 3600);
    ASSERT_EQ(packWithOurs(folder.home.root() + "again.resembed"), "packed\n");
    const std::string ours = TestSupport::readFile(folder.base + "Resources/resources.resembed");
    EXPECT_EQ(TestSupport::readFile(folder.home.root() + "again.resembed"), ours);

    // The format written out by hand: sorted names, then the bytes in the same order.
    const std::string expected
        = TestSupport::commandOutput("python3 -c " + shellQuoted(R"(
import os, struct, sys
root = sys.argv[1]
names = sorted(os.path.relpath(os.path.join(d, f), root).encode() for d, ds, fs in os.walk(root)
               for f in fs if not f.startswith(".") and not os.path.relpath(d, root).startswith("tools"))
datas = [open(os.path.join(root, n.decode()), "rb").read() for n in names]
offset = sum(len(n) + 9 for n in names) + 1
index = b""
for n, d in zip(names, datas):
    index += n + b"\0" + struct.pack("<ii", offset, len(d))
    offset += len(d)
sys.stdout.buffer.write((index + b"\0" + b"".join(datas)).hex().encode())
)") + " " + shellQuoted(tree));
    // The Python side prints hex text, so our bytes are converted too. The loop variable is
    // unsigned so that the shift gives an index from 0 to 15: 0x89 becomes digits[8] and
    // digits[9].
    std::string oursHex;
    for (unsigned char c : ours) {
        static const char* digits = "0123456789abcdef";
        oursHex += digits[c >> 4];
        oursHex += digits[c & 15];
    }
    EXPECT_EQ(oursHex, expected);

    Resources resources;
    ASSERT_TRUE(resources.SetBaseLocation(String(folder.base.c_str())));
    EXPECT_EQ(resources.GetNames().size(), files.size());
    for (const auto& [name, bytes] : files)
        EXPECT_EQ(lookup(resources, name.c_str()), bytes.empty() ? "" : bytes) << name;
}

TEST(Resources, TheSecondLocationWinsAndTheFirstLoadHoldsForGood)
{
    ResourceFolder folder;
    folder.pack(folder.base + "Contents/Resources/resources.resembed", {{"Where", "contents"}});
    folder.pack(folder.base + "Resources/resources.resembed", {{"Where", "resources"}});
    folder.pack(folder.home.root() + "other/Resources/custom.bin", {{"Where", "other"}});

    Resources resources;
    EXPECT_FALSE(resources.SetBaseLocation(String((folder.home.root() + "nowhere/").c_str())));
    // other/ holds only custom.bin, so looking there under the default file name fails and leaves
    // the registry unloaded.
    EXPECT_FALSE(resources.SetBaseLocation(String((folder.home.root() + "other/").c_str())));
    EXPECT_FALSE(resources.IsLoaded());
    ASSERT_TRUE(resources.SetBaseLocation(String(folder.base.c_str())));
    EXPECT_EQ(lookup(resources, "Where"), "resources");
    // Once loaded, the call reports true without switching archives: "Where" still gives
    // "resources" and not "other".
    EXPECT_TRUE(resources.SetBaseLocation(String((folder.home.root() + "other/").c_str()), String("custom.bin")));
    EXPECT_EQ(lookup(resources, "Where"), "resources");

    Resources named;
    EXPECT_TRUE(named.SetBaseLocation(String((folder.home.root() + "other").c_str()), String("custom.bin")));
    EXPECT_EQ(lookup(named, "Where"), "other");
}

// A load is all or nothing across both locations: the good archive in Contents/Resources/ must not
// survive when the one in Resources/ is broken. The broken entry starts at offset 14, the end of
// the file, and claims 255 bytes.
TEST(Resources, AFailedSecondArchiveLeavesTheRegistryUnloaded)
{
    ResourceFolder folder;
    folder.pack(folder.base + "Contents/Resources/resources.resembed", {{"Name", "first"}});
    // A second archive whose index points past its end.
    ASSERT_TRUE(TestSupport::writeFile(
        folder.base + "Resources/resources.resembed", std::string("Name\0\x0e\0\0\0\xff\0\0\0\0", 14)));
    Resources resources;
    EXPECT_FALSE(resources.SetBaseLocation(String(folder.base.c_str())));
    EXPECT_FALSE(resources.IsLoaded());
    EXPECT_TRUE(resources.GetNames().empty());
    EXPECT_EQ(lookup(resources, "Name"), "<none>");

    // Unloaded means a later call may still succeed.
    std::filesystem::remove(folder.base + "Resources/resources.resembed");
    EXPECT_TRUE(resources.SetBaseLocation(String(folder.base.c_str())));
    EXPECT_EQ(lookup(resources, "Name"), "first");
}

TEST(Resources, IndexesThatDoNotFitTheFileAreRefusedWithoutReadingPastIt)
{
    ResourceFolder folder;
    const std::string path = folder.base + "Resources/resources.resembed";
    // The index takes 28 bytes: 14 for Alpha, 13 for Beta and 1 for the end. After the gap come
    // Beta's 12 bytes at 31 and Alpha's 3 at 43, 46 in all. Alpha's data ends the file, so even a
    // cut of one byte breaks an entry.
    folder.pack(path, {{"Alpha", "one"}, {"Beta", "second entry"}});
    const std::string whole = TestSupport::readFile(path);

    // Every cut of a good archive, from nothing to one byte short: each runs out inside the index or the data.
    for (std::size_t length = 0; length < whole.size(); ++length) {
        ASSERT_TRUE(TestSupport::writeFile(path, whole.substr(0, length)));
        Resources resources;
        EXPECT_FALSE(resources.SetBaseLocation(String(folder.base.c_str()))) << length;
    }

    struct Case {
        const char* what;
        std::string bytes;
        bool loads;
    };
    // With the name "A" a full index is 11 bytes: 2 for the name and its zero, 8 for offset and
    // size, 1 for the end. A single zero byte is a valid archive without entries, while the empty
    // file above was refused. In the wrapping case 0x7FFFFFFF twice gives 0xFFFFFFFE, which is -2
    // in signed 32 bits and would pass a check done in that width.
    const Case cases[] = {
        {"only the end of the index", std::string(1, '\0'), true},
        {"no end of the index", std::string("A\0\x0a\0\0\0\0\0\0\0", 10), false},
        {"a negative offset", std::string("A\0\xff\xff\xff\xff\1\0\0\0\0", 11), false},
        {"a negative size", std::string("A\0\x0b\0\0\0\xff\xff\xff\xff\0", 11), false},
        {"offset plus size wraps 32 bits", std::string("A\0\xff\xff\xff\x7f\xff\xff\xff\x7f\0", 11), false},
        {"an entry that ends at the last byte", std::string("A\0\x0b\0\0\0\1\0\0\0\0Z", 12), true},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(TestSupport::writeFile(path, c.bytes));
        Resources resources;
        EXPECT_EQ(resources.SetBaseLocation(String(folder.base.c_str())), c.loads) << c.what;
        EXPECT_EQ(resources.IsLoaded(), c.loads) << c.what;
    }
    // The file still holds the last case, so that case must stay last in the table.
    Resources last;
    ASSERT_TRUE(last.SetBaseLocation(String(folder.base.c_str())));
    EXPECT_EQ(lookup(last, "A"), "Z");
}

// The entry has offset 99999999 (0x05F5E0FF) and size 1, so it fits in both files. The size limit
// alone decides: 100000000 bytes still load, one more does not.
TEST(Resources, ArchivesAboveOneHundredMillionBytesAreRefused)
{
    ResourceFolder folder;
    const std::string path = folder.base + "Resources/resources.resembed";
    for (auto [size, loads] : {std::pair{std::uintmax_t{100000000}, true}, {std::uintmax_t{100000001}, false}}) {
        ASSERT_TRUE(TestSupport::writeFile(path, std::string("Last\0\xff\xe0\xf5\x05\1\0\0\0\0", 14)));
        std::filesystem::resize_file(path, size); // sparse: the index says the last byte is a resource
        Resources resources;
        EXPECT_EQ(resources.SetBaseLocation(String(folder.base.c_str())), loads) << size;
        if (loads) {
            EXPECT_EQ(lookup(resources, "Last"), std::string(1, '\0'));
        }
    }
}

TEST(Resources, AnEditedOverrideFileAppearsWhileEarlierBytesStayValid)
{
    ResourceFolder folder;
    folder.pack(folder.base + "Resources/resources.resembed",
        {{"UI/Layout/Main.layout", "archived"}, {"UI/Other.json", "archived other"}});
    const std::string overrides = folder.home.root() + "overrides/";
    const std::string file = overrides + "UI/Layout/Main.layout";
    ASSERT_TRUE(TestSupport::writeFile(file, "first edit"));
    setModificationTime(file, 100);

    Resources resources;
    ASSERT_TRUE(resources.SetBaseLocation(String(folder.base.c_str())));
    EXPECT_EQ(lookup(resources, "UI/Layout/Main.layout"), "archived");
    resources.SetOverrideFolder({String(overrides.c_str()), true});
    // Find returns a view into the registry's memory, while lookup() copies. Holding this view
    // across the next edit checks that the old buffer is neither freed nor overwritten when the
    // file is read again.
    const array_ref<std::uint8_t> first = resources.Find("UI/Layout/Main.layout");
    ASSERT_EQ(std::string(first.begin(), first.end()), "first edit");

    ASSERT_TRUE(TestSupport::writeFile(file, "second, longer edit"));
    setModificationTime(file, 50);
    EXPECT_EQ(lookup(resources, "UI/Layout/Main.layout"), "second, longer edit");
    EXPECT_EQ(std::string(first.begin(), first.end()), "first edit");
    // Going back to an earlier time gives the version read then.
    setModificationTime(file, 100);
    // The file on disk still contains the second edit, so "first edit" can only come from the
    // version kept in memory.
    EXPECT_EQ(lookup(resources, "UI/Layout/Main.layout"), "first edit");

    // An empty file, a missing one, or a name leaving the folder falls back on the archive.
    ASSERT_TRUE(TestSupport::writeFile(overrides + "UI/Other.json", ""));
    EXPECT_EQ(lookup(resources, "UI/Other.json"), "archived other");
    ASSERT_TRUE(TestSupport::writeFile(folder.home.root() + "secret", "outside"));
    EXPECT_EQ(lookup(resources, "../secret"), "<none>");
    EXPECT_EQ(names(resources), (std::vector<std::string>{"UI/Layout/Main.layout", "UI/Other.json"}));

    resources.SetOverrideFolder({String(overrides.c_str()), false});
    EXPECT_EQ(lookup(resources, "UI/Layout/Main.layout"), "archived");
    // A folder that does not exist counts as having no overrides, yet it is stored and reported
    // back as given.
    resources.SetOverrideFolder({String((folder.home.root() + "missing/").c_str()), true});
    EXPECT_EQ(lookup(resources, "UI/Layout/Main.layout"), "archived");
    EXPECT_EQ(resources.GetOverrideFolder().folder, String((folder.home.root() + "missing/").c_str()));
}

// Overrides are looked up even when no archive is loaded. GetNames stays empty, because it does
// not list files found only in the override folder.
TEST(Resources, OverrideFilesWorkWithoutAnyArchive)
{
    ResourceFolder folder;
    const std::string overrides = folder.home.root() + "overrides/";
    ASSERT_TRUE(TestSupport::writeFile(overrides + "UI/StyleSheet.json", "{}"));
    Resources resources;
    resources.SetOverrideFolder({String(overrides.c_str()), true});
    EXPECT_EQ(lookup(resources, "UI/StyleSheet.json"), "{}");
    EXPECT_EQ(lookup(resources, "UI/Absent.json"), "<none>");
    EXPECT_TRUE(resources.GetNames().empty());
}

} // namespace
