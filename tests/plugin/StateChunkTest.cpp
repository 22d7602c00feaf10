/*
 * Saves, restores and compares the state of an instance through the host's state operation, and
 * checks that damaged chunks, failed allocations and interleaved saves do not upset the settings.
 * A chunk is a four-byte little-endian text length followed by a zlib stream of JSON;
 * StateChunk::Encode and Decode convert between text and chunk, which lets tests build chunks from
 * edited text. A host saves in two calls, one for the size and one with a buffer of that size, and
 * several tests act between the two. Restore tests mostly move a value away from the saved one
 * first, so that a restore that did nothing would show.
 */
#include "plugin/StateChunk.h"
#include "InstanceDriver.h"
#include "base/Dictionary.h"
#include "base/DictionaryIO.h"
#include "support/AllocationCounter.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <future>
#include <limits>
#include <string>
#include <thread>

using InstanceTest::Instance;

namespace {

// The host's parameter indices run on from one element to the next: Amp has the first two and Tone
// the next two. They have to follow the order of the elements and parameters in the test set.
constexpr std::uint32_t kAmpGain = 0, kAmpMute = 1, kToneShape = 2, kToneGain = 3;

// Takes text of any kind, JSON or not, so a chunk can be sound as a stream and still wrong inside.
std::vector<std::uint8_t> ChunkOf(const std::string& text) { return StateChunk::Encode(text).value(); }

} // namespace

TEST(StateChunk, ASavedChunkIsALengthAndAZlibStreamOfJSONThatPythonReads)
{
    Instance instance;
    instance.setParam(kAmpGain, 0.75f);
    instance.setParam(kToneShape, 3.0f);
    const std::vector<std::uint8_t> chunk = instance.save();

    const std::string path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/state.chunk";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before Python opens it. The script below is written in the same way.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(chunk.data()), std::streamsize(chunk.size()));
    // Python's own modules do the reading, so the format is checked against something other than
    // the code that wrote it. A wrong length, a broken stream or bad JSON raises an exception, and
    // then the last line, ok, is not printed.
    const std::string script = "import json,struct,sys,zlib\n"
                               "b=open(sys.argv[1],'rb').read()\n"
                               "n=struct.unpack('<I',b[:4])[0]\n"
                               "t=zlib.decompress(b[4:])\n"
                               "assert len(t)==n and t.endswith(b'\\n')\n"
                               "d=json.loads(t)\n"
                               "print(sorted(d.keys()))\n"
                               "print('ok')\n";
    std::ofstream(path + ".py") << script;
    // Standard error is folded into the output, so a Python traceback appears in the failed
    // comparison.
    const std::string output = TestSupport::commandOutput(
        "python3 " + TestSupport::shellQuoted(path + ".py") + " " + TestSupport::shellQuoted(path) + " 2>&1");
    EXPECT_EQ(output, "['Context State', 'DSP State', 'Major Version', 'Minor Version']\nok\n");
}

TEST(StateChunk, ValuesSurviveANewInstanceAndARateChange)
{
    // Declared outside the block so that it outlives the first instance. That instance is gone
    // before the second one exists, so the values can only come from the chunk.
    std::vector<std::uint8_t> chunk;
    {
        Instance first;
        first.setParam(kAmpGain, 0.75f);
        first.setParam(kAmpMute, 1.0f);
        first.setParam(kToneShape, 0.0f);
        first.setParam(kToneGain, 2.5f);
        chunk = first.save();
    }
    Instance second;
    // A gain of 1 before the restore shows that the new instance does not already hold the saved
    // 0.75.
    EXPECT_EQ(second.getParam(kAmpGain), 1.0f);
    ASSERT_TRUE(second.restore(chunk));
    // Ordered by parameter index, since the loops use i for both.
    const float expected[] = {0.75f, 1.0f, 0.0f, 2.5f};
    for (std::uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(second.getParam(i), expected[i]) << i;

    // A weak pointer does not keep the element alive, so it expires when the set lets go of it.
    std::weak_ptr<DSP::Element> oldAmp = second.set().GetElement(String("Amp"));
    second.configure(96000.0f, TESSALY_CHANNELS_MONO);
    EXPECT_TRUE(oldAmp.expired()) << "the elements are rebuilt";
    EXPECT_EQ(second.set().amp()->GetSampleRate(), 96000.0f);
    for (std::uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(second.getParam(i), expected[i]) << i;
    // The host's handles follow the new elements.
    second.setParam(kAmpGain, 0.5f);
    EXPECT_EQ(second.set().amp()->GetFloatParamValue(DSP::kUIThread, TestSupport::TestGainElement::kGain), 0.5f);
}

TEST(StateChunk, ARateChangeThatRunsOutOfMemoryAnywhereFailsAndLeavesTheInstanceAsItWas)
{
    Instance instance;
    instance.setParam(kAmpGain, 0.75f);
    instance.setParam(kToneShape, 3.0f);
    std::size_t failures = 0;
    // Each round lets a later allocation fail. The loop has no bound of its own: it ends with the
    // first round in which the configuration finishes before its nth allocation, and that round
    // has to succeed. One instance serves all rounds because a failed round must leave it
    // unchanged.
    for (std::size_t nth = 1;; ++nth) {
        SCOPED_TRACE(testing::Message() << "allocation " << nth << " fails");
        std::int32_t status = 0;
        bool failed = false;
        {
            // The failure is armed only within this block, and the result is read while the object
            // still exists. The checks afterwards allocate too and must not be hit.
            TestSupport::AllocationFailure failure(nth);
            TessalyConfigureBlock block{96000.0f, TESSALY_CHANNELS_MONO};
            status = instance.call(TESSALY_OP_CONFIGURE, 1, &block);
            failed = failure.failed();
        }
        // The values must hold in either case, after a failed change and after the one that
        // succeeds.
        EXPECT_EQ(instance.getParam(kAmpGain), 0.75f);
        EXPECT_EQ(instance.getParam(kToneShape), 3.0f);
        if (!failed) {
            EXPECT_EQ(status, TESSALY_OK);
            EXPECT_EQ(instance.plugin().getSampleRate(), 96000.0f);
            break;
        }
        ++failures;
        ASSERT_EQ(status, TESSALY_FAILED);
        EXPECT_EQ(instance.plugin().getSampleRate(), 48000.0f);
        EXPECT_EQ(instance.set().amp()->GetSampleRate(), 48000.0f);
        std::vector<std::vector<float>> buffers(2);
        // The input is all ones, so the output equals the gain. The last sample of the second
        // channel shows that the stereo layout still runs to the end of the block.
        instance.processOnes(buffers, 64);
        EXPECT_EQ(buffers[1][63], 0.75f) << "both channels, at the old layout, with the old gain";
        // An ASSERT that fails inside a called helper returns only from that helper, so the loop
        // has to look for it and stop.
        if (HasFatalFailure())
            break;
    }
    // Guards the test itself: if the loop ended after a few rounds, few points of failure would
    // have been tried.
    EXPECT_GT(failures, 20u) << "the rate change hardly allocates: the test proves little";
}

TEST(Configuration, AnInstanceCreatedAtAnUnusableRateRunsAt44100HzUntilTheHostGivesAUsableOne)
{
    // 7999 is refused while 8000 is accepted below, which pins the lower limit between them. NaN
    // needs its own entry because each ordered comparison with it is false, so a test for too low
    // or too high alone would let it through.
    for (const float rate : {1000.0f, 7999.0f, 768001.0f, 1e7f, std::numeric_limits<float>::quiet_NaN()}) {
        Instance instance(rate); // its own configuration at that rate is refused
        EXPECT_EQ(instance.plugin().getSampleRate(), 44100.0f) << rate;
        EXPECT_EQ(instance.set().amp()->GetSampleRate(), 44100.0f) << rate;
        instance.configure(8000.0f, TESSALY_CHANNELS_STEREO);
        EXPECT_EQ(instance.set().amp()->GetSampleRate(), 8000.0f) << rate;
    }
}

TEST(StateChunk, AValueWrittenOnTheAudioSideIsSavedBeforeAnyTimerTick)
{
    Instance instance;
    // The last argument puts the write on the audio side. Nothing runs between it and the save, so
    // the save has to collect the value itself.
    instance.setParam(kAmpGain, 0.125f, 0);
    const std::vector<std::uint8_t> chunk = instance.save();
    Instance other;
    ASSERT_TRUE(other.restore(chunk));
    EXPECT_EQ(other.getParam(kAmpGain), 0.125f);
}

TEST(StateChunk, DamagedOrForeignChunksSetTheFailureFlagAndChangeNothing)
{
    Instance instance;
    instance.setParam(kAmpGain, 0.75f);
    const std::vector<std::uint8_t> good = instance.save();

    // The stream is intact and only the length is wrong. A reader that reserved the stated length
    // up front would ask for almost 4 GiB.
    std::vector<std::uint8_t> hugeClaim = good;
    const std::uint32_t claim = 0xFFFFFFF0u;
    std::memcpy(hugeClaim.data(), &claim, 4);
    std::vector<std::uint8_t> truncated(good.begin(), good.begin() + good.size() / 2);
    std::vector<std::uint8_t> garbage = good;
    // Starts behind the four length bytes, so the stated length stays right and only the stream is
    // spoiled.
    for (std::size_t i = 4; i < garbage.size(); ++i)
        garbage[i] ^= 0xA5;

    // The same state with its first element's key made unreadable as a String: invalid UTF-8, or a zero
    // that would cut it short.
    const std::string text = StateChunk::Decode(good).value();
    // Finds the brace that opens the dictionary of elements. The searched text is 11 characters
    // long, so section + 11 is just behind that brace; the inner search then finds the opening
    // quote of the first key and the outer one its closing quote. Inserting at keyEnd therefore
    // lengthens the key: "Amp" with the suffix " renamed" would become "Amp renamed".
    const std::size_t section = text.find("\"Value\" : {", text.find("\"DSP Elements\""));
    const std::size_t keyEnd = text.find('"', text.find('"', section + 11) + 1);
    auto withKeySuffix = [&](const std::string& suffix) { return ChunkOf(std::string(text).insert(keyEnd, suffix)); };

    // Complete apart from its version, with an empty DSP state, so the major version is what has
    // to be refused.
    const std::string major2 = "{\"Major Version\":{\"Type\":\"UInt\",\"Value\":2},"
                               "\"DSP State\":{\"Type\":\"Dictionary\",\"Value\":{}}}\n";
    struct Case {
        const char* what;
        std::vector<std::uint8_t> chunk;
        // Given to the restore next to the chunk, not stored in it. The good chunk is refused with
        // 0 here and restores at the end without an explicit version.
        std::uint32_t version;
    };
    const Case cases[] = {
        {"three bytes", {1, 2, 3}, 1000},
        {"a length its stream cannot yield", hugeClaim, 1000},
        {"a cut stream", truncated, 1000},
        {"not zlib", garbage, 1000},
        {"not JSON", ChunkOf("this is not json at all\n"), 1000},
        {"an unknown major version", ChunkOf(major2), 1000},
        {"an older state version", good, 0},
        {"an element key that is not UTF-8", withKeySuffix("\xC3\x28"), 1000},
        {"an element key with a zero", withKeySuffix("\\u0000x"), 1000},
    };
    // The good chunk holds 0.75, so a restore that was refused but still applied part of the state
    // would show as a change from 0.5.
    instance.setParam(kAmpGain, 0.5f);
    for (const Case& c : cases) {
        EXPECT_FALSE(instance.restore(c.chunk, c.version)) << c.what;
        EXPECT_EQ(instance.getParam(kAmpGain), 0.5f) << c.what;
    }
    // Keys are not what finds an element, so a plain but different one still restores.
    EXPECT_TRUE(instance.restore(withKeySuffix(" renamed")));
    EXPECT_EQ(instance.getParam(kAmpGain), 0.75f);
    instance.setParam(kAmpGain, 0.5f);
    EXPECT_TRUE(instance.restore(good));
    EXPECT_EQ(instance.getParam(kAmpGain), 0.75f);
}

TEST(StateChunk, APaddedChunkAndAStreamShortOfItsStatedLengthRestoreTheSettings)
{
    // A host may keep the chunk in a larger buffer, and another writer may state a length beyond its text
    // or end the text at its closing brace: the stream's own checksum has told that nothing is damaged, and
    // refusing would lose the user's settings.
    Instance instance;
    instance.setParam(kAmpGain, 0.75f);
    const std::vector<std::uint8_t> good = instance.save();
    const std::string text = StateChunk::Decode(good).value();
    // Two cases below cut off the last character. That leaves valid JSON only if the character is
    // this newline and not the closing brace.
    ASSERT_EQ(text.back(), '\n');

    std::vector<std::uint8_t> padded = good;
    padded.resize(good.size() + 4096, 0);
    std::vector<std::uint8_t> anotherStream = good;
    anotherStream.insert(anotherStream.end(), {0x78, 0x9C, 0x03, 0x00});
    std::vector<std::uint8_t> longClaim = good;
    std::uint32_t length = 0;
    std::memcpy(&length, longClaim.data(), 4);
    // A small excess is accepted, unlike the claim of nearly 4 GiB in the test above.
    length += 100;
    std::memcpy(longClaim.data(), &length, 4);
    const std::pair<const char*, std::vector<std::uint8_t>> cases[] = {
        {"zeros after the stream", padded},
        {"another stream after it", anotherStream},
        {"a stated length 100 bytes beyond the text", longClaim},
        {"a text that ends at its closing brace", ChunkOf(text.substr(0, text.size() - 1))},
        {"a text with a terminating zero", ChunkOf(text.substr(0, text.size() - 1) + '\0')},
    };
    for (const auto& [what, chunk] : cases) {
        // Moved away from the saved value for each case, so an earlier case cannot stand in for a
        // later one.
        instance.setParam(kAmpGain, 0.5f);
        EXPECT_TRUE(instance.restore(chunk)) << what;
        EXPECT_EQ(instance.getParam(kAmpGain), 0.75f) << what;
    }
}

TEST(StateChunk, SavesNeedTheExactSizeAndTheFlagIsNeverCleared)
{
    Instance instance;
    TessalyStateBlock block{};
    block.subType = 0;
    instance.call(TESSALY_OP_STATE, 1, &block);
    // The buffer is one byte larger than the state, as is the size stated below, so even a save
    // that was wrongly accepted would stay inside it. The 0xEE fill shows whether anything was
    // written.
    std::vector<std::uint8_t> chunk(block.size + 1, 0xEE);
    block.subType = 2;
    block.size += 1;
    block.chunk = chunk.data();
    instance.call(TESSALY_OP_STATE, 1, &block);
    EXPECT_EQ(block.failed, 1);
    EXPECT_EQ(chunk[0], 0xEE) << "nothing written";

    block.subType = 1; // the default state has a size of its own
    block.size = instance.plugin().getDefaultStateSize();
    instance.call(TESSALY_OP_STATE, 1, &block);
    EXPECT_EQ(block.failed, 1) << "a success does not clear an earlier failure";
    // Clearing the flag is up to the caller, and only then does a success leave it at 0.
    block.failed = 0;
    instance.call(TESSALY_OP_STATE, 1, &block);
    EXPECT_EQ(block.failed, 0);

    // An unknown sub type is answered by the return status, not by the failure flag.
    block.subType = 5;
    EXPECT_EQ(instance.call(TESSALY_OP_STATE, 1, &block), TESSALY_BAD_REQUEST);
}

TEST(StateChunk, ASaveHandsBackTheStateItsSizeRequestMeasuredWhateverChangedInBetween)
{
    // A host saving during automation: values move between its size request and its save. The change
    // below makes the state's chunk longer, as a fresh measure on a twin shows.
    auto sizeOf = [](Instance& instance) {
        TessalyStateBlock block{};
        block.subType = TESSALY_STATE_SIZE;
        instance.call(TESSALY_OP_STATE, 1, &block);
        return block.size;
    };
    // The sizes are compared on a second instance, because a further size request on the tested
    // one would measure its state anew and spoil the sequence under test.
    Instance twin;
    twin.setParam(kAmpGain, 0.75f);
    const std::uint32_t before = sizeOf(twin);
    twin.setParam(kAmpGain, 0.123456789f);
    ASSERT_NE(sizeOf(twin), before) << "the change must alter the size for this test to mean anything";

    Instance instance;
    instance.setParam(kAmpGain, 0.75f);
    TessalyStateBlock block{};
    block.subType = TESSALY_STATE_SIZE;
    instance.call(TESSALY_OP_STATE, 1, &block);
    // Falls between the size request and the save, so the save must ignore it.
    instance.setParam(kAmpGain, 0.123456789f);
    std::vector<std::uint8_t> chunk(block.size);
    block.subType = TESSALY_STATE_SAVE;
    block.chunk = chunk.data();
    instance.call(TESSALY_OP_STATE, 1, &block);
    ASSERT_EQ(block.failed, 0);
    Instance other;
    ASSERT_TRUE(other.restore(chunk));
    EXPECT_EQ(other.getParam(kAmpGain), 0.75f) << "the value when the size was asked";

    // A restore after the size request replaces the measured state: a save never brings back what a
    // restore replaced, even at the size the host was given for it.
    block.size = sizeOf(instance);
    ASSERT_TRUE(instance.restore(chunk));
    std::vector<std::uint8_t> stale(block.size);
    block.chunk = stale.data();
    instance.call(TESSALY_OP_STATE, 1, &block);
    EXPECT_EQ(block.failed, 1);
    // A new size request and save give the same bytes again, so encoding the same state twice has
    // the same result.
    EXPECT_EQ(instance.save(), chunk);
}

TEST(StateChunk, TwoThreadsSavingAtOnceEachGetTheStateTheirOwnSizeRequestMeasured)
{
    // A host's autosave on a worker thread and the user's save on the main thread: their size requests
    // and saves interleave, with a value changed in between that makes the two states differ in length.
    Instance instance;
    instance.setParam(kAmpGain, 0.75f);
    TessalyStateBlock mine{};
    mine.subType = TESSALY_STATE_SIZE;
    instance.call(TESSALY_OP_STATE, 1, &mine);

    TessalyStateBlock theirs{};
    std::vector<std::uint8_t> theirChunk;
    // The two promises fix the order: this thread measures, the worker changes the gain and
    // measures, this thread saves, and then the worker saves. Each save thus comes after both size
    // requests.
    std::promise<void> measured, saveNow;
    std::thread worker([&, go = saveNow.get_future()]() mutable {
        instance.setParam(kAmpGain, 0.123456789f);
        theirs.subType = TESSALY_STATE_SIZE;
        instance.call(TESSALY_OP_STATE, 1, &theirs);
        measured.set_value();
        go.wait();
        theirChunk.resize(theirs.size);
        theirs.subType = TESSALY_STATE_SAVE;
        theirs.chunk = theirChunk.data();
        instance.call(TESSALY_OP_STATE, 1, &theirs);
    });
    // Waiting here also makes it sound to read theirs.size, which the worker wrote before it
    // fulfilled the promise.
    measured.get_future().wait();
    ASSERT_NE(theirs.size, mine.size) << "the change must alter the size for this test to mean anything";

    std::vector<std::uint8_t> myChunk(mine.size);
    mine.subType = TESSALY_STATE_SAVE;
    mine.chunk = myChunk.data();
    instance.call(TESSALY_OP_STATE, 1, &mine);
    saveNow.set_value();
    // The worker's block and chunk may be read only after the join, since it writes both after
    // saveNow.
    worker.join();

    ASSERT_EQ(mine.failed, 0);
    ASSERT_EQ(theirs.failed, 0);
    for (const auto& [chunk, value] : {std::pair{myChunk, 0.75f}, {theirChunk, 0.123456789f}}) {
        Instance other;
        ASSERT_TRUE(other.restore(chunk));
        EXPECT_EQ(other.getParam(kAmpGain), value) << "the value when that thread asked the size";
    }
}

TEST(StateChunk, SubTypeFourComparesWithTheCurrentValuesAndRestoresNothing)
{
    Instance instance;
    instance.setParam(kAmpGain, 0.75f);
    std::vector<std::uint8_t> chunk = instance.save();
    instance.setParam(kAmpGain, 0.70f);

    TessalyStateBlock block{};
    block.subType = 4;
    block.size = static_cast<std::uint32_t>(chunk.size());
    block.chunk = chunk.data();
    // The saved 0.75 and the current 0.70 are 0.05 apart: outside a tolerance of 0.01, so not
    // complete, and inside 0.1, so complete.
    for (auto [tolerance, complete] : {std::pair{0.01f, 0u}, {0.1f, 1u}}) {
        block.tolerance = tolerance;
        // 9 is neither of the two answers, so a request that left the field alone would be
        // noticed.
        block.complete = 9;
        instance.call(TESSALY_OP_STATE, 1, &block);
        EXPECT_EQ(block.failed, 0);
        EXPECT_EQ(block.complete, complete) << tolerance;
    }
    EXPECT_EQ(instance.getParam(kAmpGain), 0.70f);
}

TEST(StateChunk, AChunkWithoutAMajorVersionIsReadAsTheOlderLayout)
{
    Instance source;
    source.setParam(kToneGain, 3.5f);
    const std::vector<std::uint8_t> chunk = source.save();
    // Keep only the element section: the whole document of the older layout.
    const Util::Dictionary state = source.plugin().buildState();
    checked_value<Util::DictionaryValue> dsp = state.Lookup(String("DSP State"));
    ASSERT_TRUE(dsp.m_bValid);
    // Only this inner dictionary is written out below, so the text has no version key at its top
    // level.
    Util::Dictionary section = Util::Dictionary::GetDictionary(dsp.m_val).m_val;
    std::unique_ptr<Util::DictionaryWriter> writer = PluginFactoryImpl::getInstance().createDictionaryWriter();
    Util::WriteDictionary(section, *writer);

    Instance target;
    ASSERT_TRUE(target.restore(ChunkOf(writer->Finish())));
    EXPECT_EQ(target.getParam(kToneGain), 3.5f);
}
