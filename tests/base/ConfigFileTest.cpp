/*
 * Drives the settings store through real JSON files in a test home folder. Each test first makes a
 * Settings, which holds that folder, and then opens ConfigFile objects by domain name. Values
 * reach the file by the time an object's scope ends or when Synchronize is called, so tests close
 * a scope before they reopen the domain or let Python parse the file. The later tests bring in
 * other processes to check that writes are merged and that a failed or killed write leaves the
 * previous file readable.
 */
#include "base/ConfigFile.h"

#include "support/CommandOutput.h"
#include "support/InterruptedWrites.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Util::ConfigFile;

constexpr const char* kDomain = "com.example.config";

// The order of the members matters: file is built from home, and members are initialised in the
// order of their declaration.
struct Settings {
    TestSupport::TestHome home;
    std::string file = home.configFolder() + "halvorn/" + kDomain + ".json";
};

std::vector<std::string> texts(const std::vector<String>& strings)
{
    std::vector<std::string> out;
    for (const String& s : strings)
        out.push_back(s.ToStdString());
    return out;
}

// The result keeps the line feed that print adds, so expected values end in "\n" or come from a
// second call of this function.
std::string pythonOutput(const std::string& script)
{
    return TestSupport::commandOutput("python3 -c " + TestSupport::shellQuoted(script));
}

TEST(ConfigFile, DoubledSlashesNameTheSameKeyAndListingIgnoresCaseAndTrailingSlash)
{
    Settings settings;
    ConfigFile config(kDomain);
    // Runs of slashes count as one, so this is the key "Params/Voice/Level" that is read back
    // below.
    config.SetInt("Params//Voice///Level", 3);
    config.SetInt("Params/Voice/Sub/Deep/A", 1);
    config.SetInt("Params/Voice/Sub/B", 2);
    config.SetInt("Params/Other/C", 4);
    config.SetInt("Top", 5);
    EXPECT_EQ(config.GetInt("Params/Voice/Level", 0), 3);

    std::vector<String> out;
    for (const char* path : {"Params/Voice/", "params/VOICE", "Params//Voice"}) {
        // GetKeys and GetGroups replace what the vector held, which is why one vector serves all
        // the calls. Both list a single level: "Sub/B" is not a key of "Params/Voice", and "Sub"
        // appears once although two keys lie below it.
        config.GetKeys(out, path);
        EXPECT_EQ(texts(out), std::vector<std::string>{"Level"}) << path;
        config.GetGroups(out, path);
        EXPECT_EQ(texts(out), std::vector<std::string>{"Sub"}) << path;
    }
    // The empty path means the root, where "Top" is a key and "Params" a group.
    config.GetGroups(out, "");
    EXPECT_EQ(texts(out), (std::vector<std::string>{"Params"}));
    config.GetGroups(out, "Params");
    EXPECT_EQ(texts(out), (std::vector<std::string>{"Other", "Voice"}));
    config.GetKeys(out, "");
    EXPECT_EQ(texts(out), std::vector<std::string>{"Top"});
    // A group equal to the path itself, or only sharing its first letters, is not below it.
    config.GetGroups(out, "Params/Voice/Sub/Deep");
    EXPECT_TRUE(out.empty());
    config.GetGroups(out, "Par");
    EXPECT_TRUE(out.empty());
}

TEST(ConfigFile, FloatsAreEightBytesOfDataWithTheFloatLittleEndianAtTheEnd)
{
    Settings settings;
    {
        ConfigFile config(kDomain);
        config.SetFloat("Threshold", 0.1f);
        EXPECT_EQ(config.GetFloat("Threshold", 0), 0.1f);
    }
    // The bytes are stored as hex text under "data", eight bytes giving 16 digits: four zero
    // bytes, then the float.
    const std::string stored
        = pythonOutput("import json; print(json.load(open(\"" + settings.file + "\"))[\"Threshold\"][\"data\"])");
    EXPECT_EQ(stored, "00000000" + pythonOutput("import struct; print(struct.pack(\"<f\", 0.1).hex())"));
    // A new object has to take the value from the file, so this checks the stored form and not a
    // value kept in memory.
    EXPECT_EQ(ConfigFile(kDomain).GetFloat("Threshold", 0), 0.1f);
}

TEST(ConfigFile, FloatAndDataReadersAcceptOnlyTheirStoredForms)
{
    Settings settings;
    ConfigFile config(kDomain);
    const float kDefault = -7.0f;
    struct Case {
        const char* what;
        std::vector<std::uint8_t> stored;
        float expectedFloat;
    };
    // Two forms are readable. Four bytes are big-endian: 40 49 0F DB is 0x40490FDB, or 3.14159274.
    // Eight bytes need four leading zeros and then a little-endian float: 00 00 60 40 is
    // 0x40600000, or 3.5. Other lengths, or a non-zero lead, give the caller's default.
    const std::vector<Case> cases = {
        {"four bytes, big-endian", {0x40, 0x49, 0x0F, 0xDB}, 3.14159274f},
        {"eight bytes, leading zeros", {0, 0, 0, 0, 0x00, 0x00, 0x60, 0x40}, 3.5f},
        {"eight bytes, a non-zero lead", {0, 0, 1, 0, 0x00, 0x00, 0x60, 0x40}, kDefault},
        {"five bytes", {0, 0, 0, 0, 0}, kDefault},
        {"empty", {}, kDefault},
    };
    for (const Case& c : cases) {
        config.SetData("Value", c.stored);
        EXPECT_EQ(config.GetFloat("Value", kDefault), c.expectedFloat) << c.what;
        // The vector starts non-empty so that the "empty" case shows GetData clearing it. The data
        // reader passes on the bytes of each case, also those the float reader refuses.
        std::vector<std::uint8_t> data{9};
        config.GetData("Value", data);
        EXPECT_EQ(data, c.stored) << c.what;
    }

    // A block of exactly kMaxDataBytes still reads back. With one byte more the result is empty,
    // and neither the earlier block nor the vector's old contents survive.
    std::vector<std::uint8_t> largest(ConfigFile::kMaxDataBytes, 0);
    config.SetData("Block", largest);
    std::vector<std::uint8_t> read;
    config.GetData("Block", read);
    EXPECT_EQ(read.size(), largest.size());
    largest.push_back(0);
    config.SetData("Block", largest);
    config.GetData("Block", read);
    EXPECT_TRUE(read.empty());
    EXPECT_EQ(config.GetFloat("Block", kDefault), kDefault);

    config.SetString("Text", "1.5");
    EXPECT_EQ(config.GetFloat("Text", kDefault), kDefault);
    config.GetData("Text", read);
    EXPECT_TRUE(read.empty());
}

TEST(ConfigFile, NumbersReadBackOnlyWhenTheyConvertExactly)
{
    Settings settings;
    // Hand-edited files may hold any JSON number; stored texts and blocks are never numbers.
    ASSERT_TRUE(TestSupport::writeFile(settings.file, R"({
        "Big": 4294967298, "Above": 2147483648, "Minus": -1, "Whole": 85.0, "Half": 85.5,
        "Huge": 1e300, "Text": "12", "Flag": true, "Block": {"data": "01"} })"));
    ConfigFile config(kDomain);
    const std::int32_t d = 42;
    // asInt64 has 32 bits because GetInt64 hands back just the low half of the stored number.
    struct Case {
        const char* key;
        std::int32_t asInt;
        std::uint32_t asUInt;
        std::int32_t asInt64;
        bool asBool; // with false as the default
    };
    // GetInt and GetUInt accept whole numbers in the signed 32-bit range, and GetUInt then
    // reinterprets the bits. That is why "Above" (2^31) gives the default even unsigned, although
    // it would fit, while "Minus" gives 4294967295. GetBool follows the same range and tests for
    // non-zero. A fraction such as 85.5 is refused, not rounded.
    const Case cases[] = {
        {"Big", d, 42u, 2, false}, // only the 64-bit reader takes it, truncated
        {"Above", d, 42u, std::numeric_limits<std::int32_t>::min(), false},
        {"Minus", -1, 4294967295u, -1, true},
        {"Whole", 85, 85u, 85, true},
        {"Half", d, 42u, d, false},
        {"Huge", d, 42u, d, false},
        {"Text", d, 42u, d, false},
        {"Flag", 1, 1u, 1, true},
        {"Block", d, 42u, d, false},
        {"Missing", d, 42u, d, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(config.GetInt(c.key, d), c.asInt) << c.key;
        EXPECT_EQ(config.GetUInt(c.key, 42u), c.asUInt) << c.key;
        EXPECT_EQ(config.GetInt64(c.key, d), c.asInt64) << c.key;
        EXPECT_EQ(config.GetBool(c.key, false), c.asBool) << c.key;
    }
    // The rule holds the other way too: a number is not turned into text.
    EXPECT_EQ(config.GetString("Whole", "default"), "default");
}

TEST(ConfigFile, TypedSettersKeepTheirFormsAcrossProcessRestarts)
{
    Settings settings;
    {
        ConfigFile config(kDomain);
        config.SetInt("Int", -1);
        // Stored through the signed type: 4000000000 - 4294967296 is -294967296, which GetUInt
        // turns back into 4000000000.
        config.SetUInt("UInt", 4000000000u);
        config.SetInt64("Int64", 6000000000);
        config.SetBool("Bool", true);
        config.SetString("Name", "Caf\xC3\xA9");
        config.SetString("Invalid", "\xFF\xFE");
        // ED A0 80 would encode the surrogate U+D800, which UTF-8 forbids, so the whole text is
        // refused, its valid "a" included.
        config.SetString("Surrogate", "a\xED\xA0\x80");
    }
    const std::string stored = pythonOutput("import json; d = json.load(open(\"" + settings.file
        + "\"));"
          "print(d[\"Int\"], d[\"UInt\"], d[\"Int64\"], d[\"Bool\"], d[\"Invalid\"] == \"\")");
    // The bool prints as 1 and not True, so it is stored as a number.
    EXPECT_EQ(stored, "-1 -294967296 6000000000 1 True\n");

    ConfigFile config(kDomain);
    EXPECT_EQ(config.GetUInt("Int", 0), 4294967295u);
    EXPECT_EQ(config.GetUInt("UInt", 0), 4000000000u);
    // The file holds the full 6000000000, but the reader returns its low 32 bits, 1705032704.
    EXPECT_EQ(config.GetInt64("Int64", 0), static_cast<std::int32_t>(6000000000 - 4294967296));
    EXPECT_TRUE(config.GetBool("Bool", false));
    EXPECT_EQ(config.GetString("Name", ""), "Caf\xC3\xA9");
    // Text that is not UTF-8 is stored empty, and an empty text reads back as the null String.
    EXPECT_TRUE(config.GetString("Invalid", "default").IsNull());
    EXPECT_TRUE(config.GetString("Surrogate", "default").IsNull());
    EXPECT_EQ(config.GetString("Bool", "default"), "default");
}

TEST(ConfigFile, HostValuesComeFirstAndRemovalsReachTheFile)
{
    Settings settings;
    {
        ConfigFile config(kDomain);
        config.SetInt("Window", 1);
        // The host's value is kept beside the plain one and hides it from the ordinary getters,
        // which is why 2 is read below and 1 returns once the host's value is removed.
        config.SetIntForHost("Window", 2);
        config.SetStringForHost("Only", "here");
        config.SetInt("Gone", 3);
    }
    {
        ConfigFile config(kDomain);
        EXPECT_EQ(config.GetInt("Window", 0), 2);
        EXPECT_EQ(config.GetString("Only", ""), "here");
        config.RemoveKeyForHost("Window");
        config.RemoveKey("Gone");
        EXPECT_EQ(config.GetInt("Window", 0), 1);
    }
    // A third object proves that the removals were written and did not just take effect in the
    // memory of the second.
    ConfigFile config(kDomain);
    EXPECT_EQ(config.GetInt("Window", 0), 1);
    EXPECT_EQ(config.GetInt("Gone", 0), 0);
}

TEST(ConfigFile, CopyKeyFromDomainCopiesTheStoredFormOrNothing)
{
    Settings settings;
    ConfigFile source("com.example.source");
    source.SetFloat("Shared//Gain", 0.25f);
    ConfigFile config(kDomain);
    config.SetFloat("Kept", 2.0f);

    // The first copy must not create "Missing", and the second must not wipe "Kept", which exists
    // here but not in the source.
    config.CopyKeyFromDomain("Missing", "com.example.source");
    config.CopyKeyFromDomain("Kept", "com.example.source");
    EXPECT_EQ(config.GetFloat("Kept", 0), 2.0f);
    config.CopyKeyFromDomain("Shared/Gain", "com.example.source");
    EXPECT_EQ(config.GetFloat("Shared/Gain", 0), 0.25f);
    std::vector<String> keys;
    // "Shared/Gain" lies below a group, so the root lists "Kept" alone; a "Missing" created by
    // mistake would show up here.
    config.GetKeys(keys, "");
    EXPECT_EQ(texts(keys), std::vector<std::string>{"Kept"});
}

TEST(ConfigFile, AKeyObjectWritesItsValueBackEvenWhenUnchanged)
{
    Settings settings;
    ConfigFile config(kDomain);
    config.SetString("Changed", "old");
    {
        // The key object reads its value when constructed, falling back to the default, and writes
        // it when destroyed. Until the block ends, config still holds "old". Because of that last
        // write, config must outlive the key objects.
        Util::ConfigFileKey unchanged(&config, "Unchanged", "default");
        Util::ConfigFileKey changed(&config, "Changed", "default");
        EXPECT_EQ(changed.GetValue(), "old");
        changed = String("new");
        EXPECT_EQ(config.GetString("Changed", ""), "old");
        // Without a config the object just holds its default and writes nothing on destruction.
        Util::ConfigFileKey detached(nullptr, "Detached", "value");
        EXPECT_EQ(detached.GetValue(), "value");
    }
    EXPECT_EQ(config.GetString("Unchanged", ""), "default");
    EXPECT_EQ(config.GetString("Changed", ""), "new");
    EXPECT_EQ(config.GetString("Detached", "absent"), "absent");
}

TEST(ConfigFile, TwoProcessesWritingDifferentKeysBothKeepThem)
{
    Settings settings;
    // Both processes hold the domain's values as they were before either of them wrote.
    ConfigFile config(kDomain);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ConfigFile own(kDomain);
        own.SetInt("Child", 2);
        own.Synchronize();
        // _exit skips destructors and exit handlers, so the child does not tear down its copies of
        // the parent's objects, among them the test home folder.
        _exit(0);
    }
    int status = 0;
    // Waiting here fixes the order: the child's key is in the file before the parent writes.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // The parent writes without having seen the child's key; its synchronisation must keep it.
    config.SetInt("Parent", 1);
    // Synchronize has to merge "Parent" into what the file holds now. Writing out the parent's own
    // older view would lose "Child".
    config.Synchronize();
    EXPECT_EQ(config.GetInt("Child", 0), 2);
    const std::string stored = pythonOutput(
        "import json; d = json.load(open(\"" + settings.file + "\")); print(d[\"Parent\"], d[\"Child\"])");
    EXPECT_EQ(stored, "1 2\n");
}

TEST(ConfigFile, AFullDiskOrAKillDuringSynchronizeLeavesAWholeSettingsFile)
{
    Settings settings;
    {
        ConfigFile config(kDomain);
        config.SetString("Key", "before");
        config.Synchronize();
    }
    // The first 12 characters are enough to tell "before" from "round..." and keep failure
    // messages short.
    const std::string readKey = "import json; print(json.load(open(\"" + settings.file + "\"))[\"Key\"][:12])";
    ASSERT_EQ(pythonOutput(readKey), "before\n");

    // The disk fills up after a few dozen bytes of the new file.
    const int status = TestSupport::runWithFileSizeLimit(40, [] {
        ConfigFile own(kDomain);
        own.SetString("Key", String(std::string(20000, 'x').c_str()));
        own.Synchronize();
        return 0;
    });
    // The failed write must not end the process: the function given to the helper has to reach its
    // return.
    EXPECT_EQ(status, 0);
    EXPECT_EQ(pythonOutput(readKey), "before\n");

    // Killed at different points of a stream of writes, each of a value of another length.
    for (int killAt = 1; killAt <= 10; ++killAt) {
        TestSupport::killDuringSaves(killAt, [](int round) {
            ConfigFile own(kDomain);
            // Round 3, for example, writes "round3" and 5993 dots. With changing lengths, remains
            // of a longer text behind a shorter one would break the JSON and show up.
            own.SetString("Key",
                String(("round" + std::to_string(round % 10) + std::string(size_t(5000 + 331 * round), '.')).c_str()));
            own.Synchronize();
        });
        const std::string stored = pythonOutput(readKey);
        // "before" stays if the kill came before the first finished save. A torn file makes Python
        // fail, and its output then matches neither form.
        EXPECT_TRUE(stored == "before\n" || stored.rfind("round", 0) == 0)
            << "killed in round " << killAt << ": " << stored;
    }
}

} // namespace
