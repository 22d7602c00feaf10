/*
 * Checks a settings store that keeps its values in JSON files, one shared by all hosts and one for
 * the current host. A store loads what is on disk when opened and writes its own changes in
 * synchronize(), merging them with what other writers have put there. The tests therefore open
 * several stores, or start several processes, on the same folder and look at the result through a
 * newly opened store or Python.
 */
#include "base/SettingsStore.h"

#include "support/CommandOutput.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Util::SettingsLayer;
using Util::SettingsStore;
using Util::SettingValue;

constexpr const char* kDomain = "com.example.settings";

// Each open() gives an independent store over the same files, so two of them behave like two
// programs. home comes first because folder is built from it.
struct SettingsFolder {
    TestSupport::TestHome home;
    std::string folder = home.configFolder() + "halvorn/";

    std::unique_ptr<SettingsStore> open() const { return std::make_unique<SettingsStore>(folder, "testhost", kDomain); }
};

std::string runPython(const std::string& script, const std::string& path)
{
    using TestSupport::shellQuoted;
    return TestSupport::commandOutput("python3 -c " + shellQuoted(script) + " " + shellQuoted(path));
}

TEST(SettingsStore, EveryKindOfValueSurvivesTheFileAndReadsAsPlainJson)
{
    SettingsFolder settings;
    const std::vector<std::pair<std::string, SettingValue>> values = {
        {"Text", std::string("h\xC3\xA9llo \"q\"")},
        {"Integer", std::int64_t{-5000000000}},
        {"Real", 2.5},
        {"Flag", true},
        {"Bytes", Util::SettingBytes{0x00, 0x7F, 0xFF}},
        {"Group/Inner", std::string("x")},
    };
    {
        // The inner block destroys this store before the file is read again, so the values checked
        // below can only come from disk.
        auto store = settings.open();
        for (const auto& [key, value] : values)
            store->set(SettingsLayer::AllHosts, key, value);
        store->synchronize();
    }
    auto reopened = settings.open();
    for (const auto& [key, value] : values)
        EXPECT_EQ(reopened->get(key), value) << key;

    // Another program reads the same file as ordinary JSON.
    const std::string seen
        = runPython("import json,sys; d=json.load(open(sys.argv[1],encoding=\"utf-8\"));"
                    "print(d[\"Text\"], d[\"Integer\"], d[\"Real\"], d[\"Flag\"], d[\"Bytes\"][\"data\"])",
            reopened->filePath(SettingsLayer::AllHosts));
    // The integer lies outside 32 bits, True shows a JSON boolean where a number would print 1,
    // and the bytes are stored as an object with lower-case hex under "data".
    EXPECT_EQ(seen, "h\xC3\xA9llo \"q\" -5000000000 2.5 True 007fff\n");
}

TEST(SettingsStore, StoresOfOneFileMergeOnlyTheirOwnChanges)
{
    SettingsFolder settings;
    auto first = settings.open();
    auto second = settings.open();
    first->set(SettingsLayer::AllHosts, "Kept", std::int64_t{1});
    first->set(SettingsLayer::AllHosts, "Removed", std::int64_t{2});
    first->synchronize();

    // `second` loaded before `first` wrote: its sync must neither drop "Kept" nor bring back "Removed".
    second->set(SettingsLayer::AllHosts, "Added", std::int64_t{3});
    second->synchronize();
    // By now the second store has met "Removed" in the file. Its last synchronize has no new
    // changes of its own, so it must drop the key and not put it back.
    first->remove(SettingsLayer::AllHosts, "Removed");
    first->synchronize();
    second->synchronize();

    auto fresh = settings.open();
    for (auto* store : {first.get(), second.get(), fresh.get()}) {
        EXPECT_EQ(store->get("Kept"), SettingValue(std::int64_t{1}));
        EXPECT_EQ(store->get("Added"), SettingValue(std::int64_t{3}));
        EXPECT_FALSE(store->get("Removed").has_value());
    }
}

TEST(SettingsStore, ProcessesWritingAtOnceKeepEveryKey)
{
    SettingsFolder settings;
    constexpr int kProcesses = 4;
    constexpr int kKeysEach = 25;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Each process loads the file once and then writes key after key, racing the others.
            SettingsStore store(settings.folder, "testhost", kDomain);
            for (int k = 0; k < kKeysEach; ++k) {
                store.set(SettingsLayer::AllHosts, "P" + std::to_string(p) + "/K" + std::to_string(k),
                    std::int64_t{p * 1000 + k});
                store.synchronize();
            }
            // _exit ends the child without running destructors or exit handlers, so the test
            // objects copied by fork are cleaned up by the parent alone. It also skips the store's
            // destructor, so each key must already be on disk from synchronize().
            _exit(0);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    auto store = settings.open();
    // 4 processes with 25 keys each must leave 100. A write that replaced the file without merging
    // would lose some of them.
    EXPECT_EQ(store->keys().size(), std::size_t(kProcesses * kKeysEach));
    for (int p = 0; p < kProcesses; ++p) {
        for (int k = 0; k < kKeysEach; ++k)
            EXPECT_EQ(store->get("P" + std::to_string(p) + "/K" + std::to_string(k)),
                SettingValue(std::int64_t{p * 1000 + k}));
    }
}

TEST(SettingsStore, ThisHostsValueComesFirstAndItsRemovalRevealsTheShared)
{
    SettingsFolder settings;
    auto store = settings.open();
    store->set(SettingsLayer::AllHosts, "Size", std::int64_t{1});
    store->set(SettingsLayer::ThisHost, "Size", std::int64_t{2});
    store->synchronize();
    EXPECT_EQ(settings.open()->get("Size"), SettingValue(std::int64_t{2}));
    EXPECT_NE(store->filePath(SettingsLayer::ThisHost).find("/testhost/"), std::string::npos);

    // Removal touches one layer only, so the shared value 1 underneath shows again.
    store->remove(SettingsLayer::ThisHost, "Size");
    store->synchronize();
    EXPECT_EQ(settings.open()->get("Size"), SettingValue(std::int64_t{1}));
    EXPECT_EQ(store->keys(), std::vector<std::string>{"Size"});
}

TEST(SettingsStore, AFileItCannotReadIsKeptAsideAndEntriesItDoesNotKnowAreKept)
{
    SettingsFolder settings;
    const std::string path = settings.open()->filePath(SettingsLayer::AllHosts);
    ASSERT_TRUE(TestSupport::writeFile(path, "{ \"Broken\" : "));
    {
        // A broken file loads as if it held no settings. Its text must end up beside the new file,
        // or the first synchronize() would destroy it.
        auto store = settings.open();
        EXPECT_FALSE(store->get("Broken").has_value());
        store->set(SettingsLayer::AllHosts, "New", std::string("v"));
        store->synchronize();
    }
    EXPECT_EQ(TestSupport::readFile(path + ".bad"), "{ \"Broken\" : ");

    // Each later broken file is kept beside the earlier ones.
    for (const char* broken : {"second [", "third {"}) {
        ASSERT_TRUE(TestSupport::writeFile(path, broken));
        auto store = settings.open();
        store->set(SettingsLayer::AllHosts, "New", std::string(broken));
        store->synchronize();
    }
    EXPECT_EQ(TestSupport::readFile(path + ".bad"), "{ \"Broken\" : ");
    EXPECT_EQ(TestSupport::readFile(path + ".bad.2"), "second [");
    EXPECT_EQ(TestSupport::readFile(path + ".bad.3"), "third {");

    // "Odd" has the shape of stored bytes, but "xyz" is not hex, so it cannot be read as such.
    // Like the list, it must still be written back unchanged.
    ASSERT_TRUE(TestSupport::writeFile(path, "{\"List\": [1, {\"a\": null}], \"Odd\": {\"data\": \"xyz\"}}"));
    {
        auto store = settings.open();
        store->set(SettingsLayer::AllHosts, "New", std::string("w"));
        store->synchronize();
    }
    EXPECT_EQ(
        runPython("import json,sys; d=json.load(open(sys.argv[1])); print(d[\"List\"], d[\"Odd\"], d[\"New\"])", path),
        "[1, {'a': None}] {'data': 'xyz'} w\n");
}

// Slashes become underscores, and a name that is empty or starts with a dot gets a leading
// underscore: "../../etc/passwd" turns into "_" plus ".._.._etc_passwd" plus ".json".
TEST(SettingsStore, DomainsCannotLeaveTheSettingsFolder)
{
    for (auto [domain, file] : {std::pair{"com.halvorn", "com.halvorn.json"},
             {"../../etc/passwd", "_.._.._etc_passwd.json"}, {".hidden", "_.hidden.json"}, {"", "_.json"}})
        EXPECT_EQ(SettingsStore::fileNameForDomain(domain), file) << domain;
}

TEST(SettingsStore, OneStorePerDomainIsSharedAndSeesOtherWritersWhenReopened)
{
    // This has to be built before forDomain is called, because the shared store's path is expected
    // inside its folder.
    SettingsFolder settings;
    auto shared = SettingsStore::forDomain(kDomain);
    EXPECT_EQ(SettingsStore::forDomain(kDomain), shared);
    EXPECT_EQ(shared->filePath(SettingsLayer::AllHosts), settings.folder + "com.example.settings.json");

    // Another program writes the file while this one holds its store.
    auto other = settings.open();
    other->set(SettingsLayer::AllHosts, "FromElsewhere", std::int64_t{7});
    other->synchronize();
    // The pointer above still holds the store, so this call returns the same object and has to
    // read the file again to find the new key.
    EXPECT_EQ(SettingsStore::forDomain(kDomain)->get("FromElsewhere"), SettingValue(std::int64_t{7}));
}

} // namespace
