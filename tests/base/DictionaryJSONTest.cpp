/*
 * Checks the JSON form of a Dictionary, in which an entry is an object with a "Type" and a
 * "Value". There are two roads. The strict one converts whole documents with DictionaryToJSON and
 * JSONToDictionary and reports validity. The other replays entries through JSONDictionaryWriter
 * and DictionaryReaderJSON, and its reader drops faulty entries and keeps the rest. Both must
 * write the same text, and the tests pin where their reading differs, what throws, and which
 * values change on the way, such as NaN and text with a zero byte.
 */
#include "base/DictionaryJSON.h"
#include "base/Dictionary.h"
#include "base/DictionaryReaderJSON.h"
#include "base/JSONDictionaryWriter.h"
#include "support/CommaLocale.h"
#include "support/TempPath.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale>
#include <string>
#include <vector>

using Util::Dictionary;
using Util::DictionaryBytes;

namespace {

/// One entry of every alternative, the awkward floats among them.
Dictionary allSevenTypes()
{
    Dictionary nested;
    nested.SetInt("depth", -2);
    // An empty dictionary inside another must come back as an empty dictionary, not vanish.
    nested.SetDictionary("empty", Dictionary());
    Dictionary dictionary;
    // 4000000000 is above the largest int, so it would change if the value passed through the
    // signed type.
    dictionary.SetUInt("uint", 4000000000u);
    // Written as a difference because 2147483648 does not fit an int, so the minus sign would be
    // applied to a wider type.
    dictionary.SetInt("int", -2147483647 - 1);
    dictionary.SetFloat("float", 0.1f);
    dictionary.SetFloat("one", 1.0f);
    dictionary.SetFloat("big", 3.0e38f);
    // This rounds to the smallest subnormal float, about 1.4e-45; code that flushed subnormals
    // would turn it into 0.
    dictionary.SetFloat("tiny", 1.0e-45f);
    // JSON has no infinity. It is written as a number too large for a double, 1e+9999, which reads
    // back as infinity.
    dictionary.SetFloat("plus infinity", std::numeric_limits<float>::infinity());
    dictionary.SetFloat("minus infinity", -std::numeric_limits<float>::infinity());
    dictionary.SetBool("bool", true);
    // The literal is split before the "e" because that letter is a hex digit and would otherwise
    // become part of the escape \x9f.
    dictionary.SetString("text",
        "Gr\xc3\xbc\xc3\x9f"
        "e \"quoted\" back\\slash\ttab\x01");
    dictionary.SetBytes("bytes", DictionaryBytes{0, 1, 2, 250, 255});
    dictionary.SetBytes("no bytes", DictionaryBytes{});
    dictionary.SetDictionary("nested", nested);
    // NaN is left out on purpose of comparison: it equals nothing, itself included, so a
    // dictionary holding it could not be compared after a round trip. Tests that need it add it
    // themselves.
    return dictionary;
}

// Replays the entries into a streaming writer. Its text must match DictionaryToJSON byte for byte,
// so either writer can stand for the other.
std::string viaWriter(const Dictionary& dictionary)
{
    Util::JSONDictionaryWriter writer;
    Util::WriteDictionary(dictionary, writer);
    return writer.Finish();
}

// The lenient road: faulty entries are left out and no validity is reported, so callers compare
// the resulting entries.
Dictionary viaReader(const std::string& text)
{
    Util::DictionaryReaderJSON reader;
    return Util::ReadDictionary(reader, text);
}

Dictionary viaStrict(const std::string& text)
{
    // EXPECT is used since ASSERT works only in functions returning void. After a failure the
    // caller still receives m_val.
    const auto result = Util::JSONToDictionary(text);
    EXPECT_TRUE(result.m_bValid) << text;
    return result.m_val;
}

} // namespace

TEST(DictionaryJSON, WritesTheStoredLayout)
{
    Dictionary inner;
    inner.SetBool("on", false);
    Dictionary dictionary;
    // "b" is set before "a" so that the expected text shows members sorted by key, not in the
    // order of insertion.
    dictionary.SetString("b", "x");
    dictionary.SetFloat("a", 0.1f);
    // A whole float is written as 1, without a point, so it is "Type" and not the look of the
    // number that tells it from an integer.
    dictionary.SetFloat("a1", 1.0f);
    dictionary.SetDictionary("c", inner);
    dictionary.SetDictionary("d", Dictionary());
    dictionary.SetBytes("e", DictionaryBytes{'M', 'a', 'n'});
    dictionary.SetUInt("f", 7);
    dictionary.SetInt("g", -7);
    // The layout is fixed to the byte: three blanks per level, a blank on both sides of the colon,
    // "{}" for an empty dictionary and one line feed at the end. 0.1f shows the 17 significant
    // digits of the float's exact value, and the bytes of "Man" become "TWFu".
    const std::string expected = "{\n"
                                 "   \"a\" : {\n"
                                 "      \"Type\" : \"Float\",\n"
                                 "      \"Value\" : 0.10000000149011612\n"
                                 "   },\n"
                                 "   \"a1\" : {\n"
                                 "      \"Type\" : \"Float\",\n"
                                 "      \"Value\" : 1\n"
                                 "   },\n"
                                 "   \"b\" : {\n"
                                 "      \"Type\" : \"String\",\n"
                                 "      \"Value\" : \"x\"\n"
                                 "   },\n"
                                 "   \"c\" : {\n"
                                 "      \"Type\" : \"Dictionary\",\n"
                                 "      \"Value\" : {\n"
                                 "         \"on\" : {\n"
                                 "            \"Type\" : \"Bool\",\n"
                                 "            \"Value\" : false\n"
                                 "         }\n"
                                 "      }\n"
                                 "   },\n"
                                 "   \"d\" : {\n"
                                 "      \"Type\" : \"Dictionary\",\n"
                                 "      \"Value\" : {}\n"
                                 "   },\n"
                                 "   \"e\" : {\n"
                                 "      \"Type\" : \"Base64\",\n"
                                 "      \"Value\" : \"TWFu\"\n"
                                 "   },\n"
                                 "   \"f\" : {\n"
                                 "      \"Type\" : \"UInt\",\n"
                                 "      \"Value\" : 7\n"
                                 "   },\n"
                                 "   \"g\" : {\n"
                                 "      \"Type\" : \"Int\",\n"
                                 "      \"Value\" : -7\n"
                                 "   }\n"
                                 "}\n";
    EXPECT_EQ(Util::DictionaryToJSON(dictionary), expected);
    EXPECT_EQ(viaWriter(dictionary), expected);
    EXPECT_EQ(Util::DictionaryToJSON(Dictionary()), "{}\n");
    // A writer that received nothing has no root object yet, so it gives null, while an empty
    // Dictionary gives "{}".
    EXPECT_EQ(Util::JSONDictionaryWriter().Finish(), "null\n");
}

TEST(DictionaryJSON, AllSevenTypesParseInPython)
{
    Dictionary dictionary = allSevenTypes();
    // NaN can be added here because the script looks for null instead of comparing dictionaries.
    dictionary.SetFloat("not a number", std::numeric_limits<float>::quiet_NaN());
    const std::string path = TestSupport::tempPath("seven-types.json");
    // Python's json module reads an overflowing number such as 1e+9999 as infinity, which lets the
    // script check both infinities.
    ASSERT_TRUE(TestSupport::writeFile(path, Util::DictionaryToJSON(dictionary)));
    // Python checks the values against its own reading of the single floats and its own "%.17g".
    const std::string script = R"PY(
import base64, json, math, re, struct, sys
text = open(sys.argv[1], encoding="utf-8").read()
d = json.loads(text)
single = lambda x: struct.unpack("<f", struct.pack("<f", x))[0]
def check(ok, what):
    if not ok:
        print("FAILED", what); sys.exit(1)
check(d["uint"] == {"Type": "UInt", "Value": 4000000000}, "uint")
check(d["int"] == {"Type": "Int", "Value": -2147483648}, "int")
check(d["float"]["Value"] == single(0.1), "float")
check(re.search(r'"Value" : 0\.10000000149011612\n', text) is not None, "float text")
check(d["one"]["Value"] == 1 and isinstance(d["one"]["Value"], int), "one is written without a point")
for key in ("big", "tiny"):
    v = d[key]["Value"]
    check(v == single(v) and ('"Value" : %s\n' % ("%.17g" % v)) in text, key)
check(d["plus infinity"]["Value"] == math.inf, "+inf")
check(d["minus infinity"]["Value"] == -math.inf, "-inf")
check(d["not a number"]["Value"] is None, "nan")
check(d["bool"] == {"Type": "Bool", "Value": True}, "bool")
check(d["text"]["Value"] == "Gr\u00fc\u00dfe \"quoted\" back\\slash\ttab\x01", "text")
check("Gr\u00fc\u00dfe" in text, "utf-8 stays unescaped")
check(base64.b64decode(d["bytes"]["Value"]) == bytes([0, 1, 2, 250, 255]), "bytes")
check(d["no bytes"] == {"Type": "Base64", "Value": ""}, "no bytes")
check(d["nested"]["Type"] == "Dictionary", "nested type")
check(d["nested"]["Value"]["depth"] == {"Type": "Int", "Value": -2}, "nested int")
check(d["nested"]["Value"]["empty"] == {"Type": "Dictionary", "Value": {}}, "nested empty")
check(list(d.keys()) == sorted(d.keys(), key=lambda k: k.encode()), "member order")
print("ok")
)PY";
    const std::string scriptPath = TestSupport::tempPath("check-seven-types.py");
    ASSERT_TRUE(TestSupport::writeFile(scriptPath, script));
    // The script prints the name of the first mismatch and exits with 1; "ok" comes only after its
    // last check. Sending stderr to the same file puts a Python traceback into the failure message
    // as well.
    const std::string command = "python3 '" + scriptPath + "' '" + path + "' > '" + path + ".out' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << TestSupport::readFile(path + ".out");
    EXPECT_EQ(TestSupport::readFile(path + ".out"), "ok\n");
}

TEST(DictionaryJSON, RoundTripsOnBothRoadsInAnyLocale)
{
    const Dictionary dictionary = allSevenTypes();
    // The text is made anew on each call, so writing as well as reading takes place under the
    // locale set at that moment.
    auto roundTrips = [&](const char* situation) {
        const std::string text = Util::DictionaryToJSON(dictionary);
        EXPECT_EQ(viaWriter(dictionary), text) << situation;
        EXPECT_EQ(viaStrict(text), dictionary) << situation;
        EXPECT_EQ(viaReader(text), dictionary) << situation;
        // Finding the point in the text matters on its own: a writer and a reader that both used
        // the locale's comma would still agree with each other.
        EXPECT_NE(text.find("0.10000000149011612"), std::string::npos) << situation;
        EXPECT_NE(text.find("-1e+9999"), std::string::npos) << situation;
    };
    roundTrips("C locale");

    TestSupport::ScopedCommaLocale comma;
    // Without such a locale the remaining checks would pass and prove nothing, so the test fails
    // here.
    ASSERT_TRUE(comma.active()) << "no comma locale could be made (localedef and the locales package)";
    roundTrips("comma locale of the thread");

    // A host may also change the C++ global locale, which streams pick up.
    const std::locale previous = std::locale::global(std::locale(TestSupport::commaLocaleName()));
    // Setting a named C++ global locale also sets the C locale of the process, so this covers more
    // than the thread's locale above.
    roundTrips("comma locale of the thread and of C++");
    // The global locale belongs to the whole process and would carry over into later tests if it
    // were not put back.
    std::locale::global(previous);
}

TEST(DictionaryJSON, NotANumberIsWrittenAsNullAndReadsAsZero)
{
    Dictionary dictionary;
    dictionary.SetFloat("x", std::numeric_limits<float>::quiet_NaN());
    const std::string text = Util::DictionaryToJSON(dictionary);
    EXPECT_NE(text.find("\"Value\" : null"), std::string::npos);
    // The library's conversion of null to a float is 0; the entry keeps its type.
    const Dictionary read = viaStrict(text);
    // The entry is still a Float because the type comes from "Type", not from the null. The check
    // must come before the pointer is read in the next line.
    ASSERT_NE(read.Lookup("x").m_val.AsFloat(), nullptr);
    EXPECT_EQ(*read.Lookup("x").m_val.AsFloat(), 0.0f);
}

TEST(DictionaryJSON, StrictAndLenientReadingOfFaultyTexts)
{
    const std::string entryA = "\"a\" : { \"Type\" : \"Int\", \"Value\" : 1 }";
    const std::string entryZ = "\"z\" : { \"Type\" : \"Bool\", \"Value\" : true }";
    // Only the strict road reports validity, so the reader's side is described by the keys that
    // survive.
    struct Case {
        const char* what;
        std::string text;
        bool strictValid;
        std::vector<std::string> strictKeys; // of the strict result when valid
        std::vector<std::string> readerKeys;
    };
    // 5000 open brackets go far beyond the nesting of a real document. Both roads must return with
    // nothing rather than throw or run out of stack.
    const std::string deep = std::string(5000, '[') + std::string(5000, ']') + "\n";
    // One faulty top-level entry makes the strict road refuse the whole text, while the reader
    // loses just that entry: with "m" faulty, "a" and "z" remain. A fault inside a nested
    // dictionary does not spoil its parent on either road, so "n" stays. Text without a byte
    // counts as a valid empty dictionary, but a text that breaks off does not.
    const Case cases[] = {
        {"no bytes", "", true, {}, {}},
        {"empty document", "{}\n", true, {}, {}},
        // Another writer's text may end at its closing brace; a caller's buffer may add a zero, or zeros
        // where a host padded what it stored.
        {"last byte is the closing brace", "{" + entryA + "}", true, {"a"}, {"a"}},
        {"zero byte after the brace", std::string("{" + entryA + "}") + '\0', true, {"a"}, {"a"}},
        {"zeros after the brace", "{" + entryA + "}" + std::string(7, '\0'), true, {"a"}, {"a"}},
        {"one byte short of the closing brace", "{" + entryA, false, {}, {}},
        {"unknown type name", "{" + entryA + ", \"m\" : { \"Type\" : \"Double\", \"Value\" : 1 }, " + entryZ + "}\n",
            false, {}, {"a", "z"}},
        {"entry without Value", "{" + entryA + ", \"m\" : { \"Type\" : \"Int\" }, " + entryZ + "}\n", false, {},
            {"a", "z"}},
        {"entry that is not an object", "{" + entryA + ", \"m\" : 3, " + entryZ + "}\n", false, {}, {"a", "z"}},
        {"nested entry without Value",
            "{" + entryA + ", \"n\" : { \"Type\" : \"Dictionary\", \"Value\" : { \"q\" : { \"Type\" : \"Int\" } } }}\n",
            true, {"a", "n"}, {"a", "n"}},
        {"root is a list", "[1, 2]\n", false, {}, {}},
        {"not JSON", "{ \"a\" : }\n", false, {}, {}},
        {"nesting beyond any document", deep, false, {}, {}},
        {"comments are allowed", "// state\n{ /* one */ " + entryA + "}\n", true, {"a"}, {"a"}},
        {"members out of order", "{" + entryZ + ", " + entryA + "}\n", true, {"a", "z"}, {"a", "z"}},
    };
    // The keys are collected in the dictionary's own order, so the row with "z" before "a" also
    // checks that reading sorts them.
    auto keysOf = [](const Dictionary& d) {
        std::vector<std::string> keys;
        for (const auto& entry : d)
            keys.push_back(entry.first.c_str());
        return keys;
    };
    for (const Case& c : cases) {
        // Pointer and length are passed so that the zero bytes after the brace reach the parser
        // and are not cut off as a terminator.
        const auto strict = Util::JSONToDictionary(c.text.data(), c.text.size());
        EXPECT_EQ(strict.m_bValid, c.strictValid) << c.what;
        // A refused text must leave m_val empty too: the rows marked invalid expect no keys, not
        // the entries read before the fault.
        EXPECT_EQ(keysOf(strict.m_val), c.strictKeys) << c.what;
        EXPECT_EQ(keysOf(viaReader(c.text)), c.readerKeys) << c.what;
    }
    // A nested dictionary that fails alone is kept, empty.
    const std::string nestedFault
        = "{\"n\" : { \"Type\" : \"Dictionary\", \"Value\" : { \"q\" : { \"Type\" : \"Int\" } } }}\n";
    const auto strict = Util::JSONToDictionary(nestedFault);
    // The type is checked before the next line goes through the pointer, which is null for an
    // entry that is not a dictionary.
    ASSERT_NE(strict.m_val.Lookup("n").m_val.AsDictionary(), nullptr);
    EXPECT_TRUE(strict.m_val.Lookup("n").m_val.AsDictionary()->IsEmpty());
}

TEST(DictionaryJSON, ValueOfTheWrongKindThrowsAndLeavesTheReaderReusable)
{
    // In these texts the entry is complete but its value does not fit the declared type: text for
    // a number, -1 for an unsigned, a list for a text, a number far beyond an int. That is an
    // exception on both roads, unlike a missing "Value" or an unknown type, which only make the
    // entry faulty.
    const std::string wrongKinds[] = {
        "{\"x\" : { \"Type\" : \"Int\", \"Value\" : \"five\" }}\n",
        "{\"x\" : { \"Type\" : \"UInt\", \"Value\" : -1 }}\n",
        "{\"x\" : { \"Type\" : \"Float\", \"Value\" : \"0.5\" }}\n",
        "{\"x\" : { \"Type\" : \"String\", \"Value\" : [1] }}\n",
        "{\"x\" : { \"Type\" : \"Int\", \"Value\" : 1e+9999 }}\n",
    };
    // One reader serves the whole test, so leftovers of a failed read would disturb the reads that
    // follow.
    Util::DictionaryReaderJSON reader;
    for (const std::string& text : wrongKinds) {
        EXPECT_THROW(Util::JSONToDictionary(text), std::exception) << text;
        EXPECT_THROW(Util::ReadDictionary(reader, text), std::exception) << text;
        // The reader has to let go of its receiver even when an exception leaves the read.
        EXPECT_EQ(reader.CurrentActions(), nullptr) << text;
    }
    // On the reader road a nested "Value" that is a list throws too; the strict road keeps it empty.
    const std::string listAsDictionary = "{\"n\" : { \"Type\" : \"Dictionary\", \"Value\" : [1] }}\n";
    EXPECT_THROW(Util::ReadDictionary(reader, listAsDictionary), std::exception);
    EXPECT_TRUE(Util::JSONToDictionary(listAsDictionary).m_bValid);

    Dictionary good;
    good.SetInt("after", 3);
    // After six failed reads the same reader must give exactly the new document, with nothing of
    // the old ones mixed in.
    EXPECT_EQ(Util::ReadDictionary(reader, Util::DictionaryToJSON(good)), good);
}

TEST(DictionaryJSON, TextIsWrittenUpToItsFirstZeroByte)
{
    Dictionary dictionary;
    // The length of 5 brings the zero byte and "cd" into the String; the loss happens later, when
    // it is written.
    dictionary.SetString("s", String::FromBytes("ab\0cd", 5));
    const Dictionary read = viaStrict(Util::DictionaryToJSON(dictionary));
    EXPECT_EQ(std::string(read.Lookup("s").m_val.AsString()->c_str()), "ab");
    // The length shows that nothing is hidden behind the zero byte, which a comparison through
    // c_str() alone would miss.
    EXPECT_EQ(read.Lookup("s").m_val.AsString()->Length(), 2u);
}

TEST(JSONDictionaryWriter, ClosesTheInnermostDictionaryWhateverTheName)
{
    Util::JSONDictionaryWriter writer;
    writer.BeginDictionary("a");
    writer.WriteInt("x", 1);
    // The name is not matched: "b" closes "a", the one open dictionary, so "y" lands at the root.
    writer.EndDictionary("b");
    writer.WriteInt("y", 2);
    writer.WriteInt("y", 3); // the same name again replaces the entry
    Dictionary a;
    a.SetInt("x", 1);
    Dictionary expected;
    expected.SetDictionary("a", a);
    expected.SetInt("y", 3);
    EXPECT_EQ(viaStrict(writer.Finish()), expected);

    // Finish closes nothing: later writes add to the same document.
    writer.WriteBool("z", true);
    // Finish can be called again and then returns the whole document so far, not just what was
    // added since the last call.
    expected.SetBool("z", true);
    EXPECT_EQ(viaStrict(writer.Finish()), expected);

    // Extra closes pop the root, then change nothing; writes still land at the root.
    writer.EndDictionary("root");
    writer.EndDictionary("nothing open");
    // Even with the root popped, a write goes to the root and does not start a new document, so
    // "a", "y" and "z" are still expected.
    writer.WriteUInt("w", 5);
    expected.SetUInt("w", 5);
    EXPECT_EQ(viaStrict(writer.Finish()), expected);

    Util::JSONDictionaryWriter bytesWriter;
    // A null pointer with length 0 is a valid empty block and gives an empty text, not null or a
    // missing entry.
    bytesWriter.WriteBase64("none", array_ref<uint8_t>(nullptr, 0));
    EXPECT_NE(bytesWriter.Finish().find("\"Type\" : \"Base64\",\n      \"Value\" : \"\""), std::string::npos);
}

namespace {

/// Records what the reader replays and, when told to, declines nested dictionaries.
class RecordingActions : public Util::DictionaryActions {
public:
    // giveChildren selects between the two ways a reader can deliver a nested dictionary: to a
    // receiver of its own, or flattened into this one.
    explicit RecordingActions(bool giveChildren)
        : m_giveChildren(giveChildren)
    {
    }

    // The setters log the kind and the key but drop the value, since the tests using this class
    // look at the order of calls.
    void SetFloat(const String& key, float) override { log.push_back(std::string("float ") + key.c_str()); }
    void SetBool(const String& key, bool) override { log.push_back(std::string("bool ") + key.c_str()); }
    void SetUInt(const String& key, uint32_t) override { log.push_back(std::string("uint ") + key.c_str()); }
    void SetInt(const String& key, int32_t) override { log.push_back(std::string("int ") + key.c_str()); }
    void SetString(const String& key, const String&) override { log.push_back(std::string("string ") + key.c_str()); }
    void SetBytes(const String& key, DictionaryBytes) override { log.push_back(std::string("bytes ") + key.c_str()); }
    std::shared_ptr<DictionaryActions> BeginDictionary(const String& key) override
    {
        log.push_back(std::string("begin ") + key.c_str());
        // Returning null makes the reader send the nested entries to this same receiver, between
        // its begin and end.
        if (!m_giveChildren)
            return nullptr;
        // Children are made with true, so a receiver that accepts nesting accepts it at deeper
        // levels too.
        auto child = std::make_shared<RecordingActions>(true);
        children.push_back(child);
        return child;
    }
    void EndDictionary(const String& key) override { log.push_back(std::string("end ") + key.c_str()); }
    // Called on the parent once a child receiver has been used. In the flat case there is no child
    // and no such call, so children.back() has an element to look at.
    void AttachDictionary(const std::shared_ptr<DictionaryActions>& child) override
    {
        log.push_back(child == children.back() ? "attach child" : "attach other");
    }

    std::vector<std::string> log;
    std::vector<std::shared_ptr<RecordingActions>> children;

private:
    bool m_giveChildren;
};

} // namespace

TEST(DictionaryReaderJSON, ReplaysInOrderAndFlattensWithoutAChildReceiver)
{
    Dictionary inner;
    inner.SetFloat("f", 1.5f);
    inner.SetString("s", "t");
    Dictionary dictionary;
    dictionary.SetDictionary("b", inner);
    dictionary.SetBool("a", true);
    dictionary.SetBytes("c", DictionaryBytes{1});
    dictionary.SetBytes("d", DictionaryBytes{});
    const std::string text = Util::DictionaryToJSON(dictionary);

    Util::DictionaryReaderJSON reader;
    auto withChildren = std::make_shared<RecordingActions>(true);
    reader.Read(withChildren, text.data(), text.data() + text.size());
    // The sorted order puts "a" before "b" although "b" was set first. The parent sees the nested
    // dictionary only as "begin b" and "attach child".
    EXPECT_EQ(withChildren->log, (std::vector<std::string>{"bool a", "begin b", "attach child", "bytes c", "bytes d"}));
    ASSERT_EQ(withChildren->children.size(), 1u);
    // The closing call goes to the receiver that took the entries, so "end b" stands in the
    // child's log and not in the parent's.
    EXPECT_EQ(withChildren->children[0]->log, (std::vector<std::string>{"float f", "string s", "end b"}));

    auto flat = std::make_shared<RecordingActions>(false);
    reader.Read(flat, text.data(), text.data() + text.size());
    // Without a child the same entries appear in place and nothing is attached; begin and end
    // alone mark the nested part.
    EXPECT_EQ(flat->log,
        (std::vector<std::string>{"bool a", "begin b", "float f", "string s", "end b", "bytes c", "bytes d"}));

    // Walk replays the parsed document again; a failed parse leaves nothing to replay.
    auto again = std::make_shared<RecordingActions>(false);
    reader.Walk(again);
    EXPECT_EQ(again->log, flat->log);
    // Leaving off two bytes removes the line feed and the closing brace, so the parse fails and
    // must also discard the document kept from the read before.
    reader.Read(again, text.data(), text.data() + text.size() - 2);
    auto afterFailure = std::make_shared<RecordingActions>(false);
    reader.Walk(afterFailure);
    EXPECT_TRUE(afterFailure->log.empty());

    // A "Base64" whose value is not a string is passed over rather than decoded.
    const std::string numberAsBytes = "{\"x\" : { \"Type\" : \"Base64\", \"Value\" : 12 }}\n";
    auto skipped = std::make_shared<RecordingActions>(true);
    reader.Read(skipped, numberAsBytes.data(), numberAsBytes.data() + numberAsBytes.size());
    // No call at all is expected for the entry, not even one with empty bytes.
    EXPECT_TRUE(skipped->log.empty());
}

TEST(DictionaryJSON, EveryTruncationOfAStoredTextIsRefusedSafely)
{
    const std::string text = Util::DictionaryToJSON(allSevenTypes());
    Util::DictionaryReaderJSON reader;
    // Every cut that loses the closing brace; the line feed after it is no part of the document.
    ASSERT_EQ(text.substr(text.size() - 2), "}\n");
    // The range leaves out two lengths on purpose: 0, because an empty text is valid, and size -
    // 1, which loses only the line feed and keeps the document whole.
    for (size_t length = 1; length < text.size() - 1; ++length) {
        // The copy ends exactly at the cut, so a read past it is caught by the address checker.
        const std::vector<char> cut(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_FALSE(Util::JSONToDictionary(cut.data(), cut.size()).m_bValid) << length;
        // The reader must give nothing either, although a cut text may hold complete entries: its
        // leniency covers faulty entries, not broken JSON.
        EXPECT_TRUE(Util::ReadDictionary(reader, cut.data(), cut.data() + cut.size()).IsEmpty()) << length;
    }
    // The uncut text is the counter-check: the refusals above come from the cuts and not from the
    // text itself.
    EXPECT_TRUE(Util::JSONToDictionary(text).m_bValid);
}

TEST(DictionaryJSON, FloatsComeBackBitForBit)
{
    // Spread over every exponent, subnormals included: 17 significant digits must carry each one exactly.
    uint32_t state = 12345;
    Dictionary dictionary;
    // The negative zero is added by hand because a random pattern would hardly hit it.
    std::vector<float> written{-0.0f};
    dictionary.SetFloat("negative zero", -0.0f);
    for (int i = 0; i < 2000; ++i) {
        // The new state is used directly as the 32 bits of a float, so sign, exponent and fraction
        // all vary. The fixed start makes the values the same in each run.
        state = state * 1664525u + 1013904223u;
        float value;
        std::memcpy(&value, &state, sizeof value);
        // Patterns for NaN and infinity are skipped: NaN comes back as 0, and the infinities are
        // covered by allSevenTypes().
        if (!std::isfinite(value))
            continue;
        written.push_back(value);
        // The loop counter makes each key unique, so no value replaces another and the sizes can
        // be compared below.
        dictionary.SetFloat(String::Number(i), value);
    }
    const Dictionary read = viaStrict(Util::DictionaryToJSON(dictionary));
    ASSERT_EQ(read.Size(), written.size());
    size_t index = 0;
    // The loop goes over the dictionary and not over written, as sorting puts the key "10" before
    // "2" and positions would not match. The pairs are found by key.
    for (const auto& entry : dictionary) {
        const float* original = entry.second.AsFloat();
        const auto back = read.Lookup(entry.first);
        ASSERT_TRUE(back.m_bValid);
        ASSERT_NE(back.m_val.AsFloat(), nullptr);
        uint32_t originalBits;
        uint32_t backBits;
        // Comparing the bits is stricter than ==, which takes -0.0 and 0.0 as equal and would miss
        // a lost sign.
        std::memcpy(&originalBits, original, 4);
        std::memcpy(&backBits, back.m_val.AsFloat(), 4);
        EXPECT_EQ(backBits, originalBits) << entry.first.c_str();
        ++index;
    }
    // Confirms that the loop really visited as many entries as were written.
    EXPECT_EQ(index, written.size());
}
