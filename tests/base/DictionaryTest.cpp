/*
 * Checks a dictionary whose values each hold one of seven alternatives. Entries go in through the
 * Set methods or through Find, which returns a reference to the stored value; Lookup hands back a
 * copy with a validity flag. The static Get functions then take the content out of such a copy,
 * failing rather than converting when the type differs. Later tests cover deep copying through
 * nested dictionaries, what a move leaves in its source, and iteration order of the keys.
 */
#include "base/Dictionary.h"

#include <gtest/gtest.h>

#include <typeinfo>
#include <vector>

using Util::Dictionary;
using Util::DictionaryBytes;
using Util::DictionaryValue;

TEST(Dictionary, FindInsertsUnsignedZeroWhileLookupNeverInserts)
{
    Dictionary dictionary;
    EXPECT_FALSE(dictionary.Lookup("absent").m_bValid);
    // The value of a failed lookup is already an unsigned zero, just as Find would insert, so only
    // m_bValid tells an absent key from a stored 0.
    EXPECT_EQ(dictionary.Lookup("absent").m_val.GetType(), DictionaryValue::Type::UInt);
    EXPECT_TRUE(dictionary.IsEmpty());

    // Find on an absent key creates the entry and returns a reference into the dictionary, which
    // is why the size is 1 afterwards.
    DictionaryValue& inserted = dictionary.Find("new");
    EXPECT_EQ(inserted.GetType(), DictionaryValue::Type::UInt);
    EXPECT_EQ(*inserted.AsUInt(), 0u);
    const auto found = dictionary.Lookup("new");
    ASSERT_TRUE(found.m_bValid);
    EXPECT_EQ(Dictionary::GetUInt(found.m_val).m_val, 0u);
    EXPECT_EQ(dictionary.Size(), 1u);
}

TEST(Dictionary, AssignmentChangesTheAlternativeWithoutConverting)
{
    // Each step stores another type under the same key; the entry must report exactly that type.
    Dictionary dictionary;
    // Starting from a signed value makes the first step a real change of type.
    dictionary.SetInt("k", -3);
    struct Step {
        void (*store)(Dictionary&);
        unsigned index;
        const std::type_info& type;
    };
    // Neighbouring steps always differ in type, so a store that kept the old alternative would
    // fail at once. The index is the position of the alternative: 0 unsigned, 1 int, 2 float, 3
    // bool, 4 String, 5 bytes, 6 Dictionary.
    const Step steps[] = {
        {[](Dictionary& d) { d.SetFloat("k", 2.5f); }, 2, typeid(float)},
        {[](Dictionary& d) { d.SetUInt("k", 7u); }, 0, typeid(unsigned)},
        {[](Dictionary& d) { d.SetInt("k", 7); }, 1, typeid(int)},
        {[](Dictionary& d) { d.SetBool("k", true); }, 3, typeid(bool)},
        {[](Dictionary& d) { d.SetString("k", "text"); }, 4, typeid(String)},
        {[](Dictionary& d) {
             d.SetBytes("k", DictionaryBytes{1, 2});
         },
            5, typeid(std::vector<uint8_t>)},
        {[](Dictionary& d) { d.SetDictionary("k", Dictionary()); }, 6, typeid(Dictionary)},
        {[](Dictionary& d) { d.SetUInt("k", 1u); }, 0, typeid(unsigned)},
    };
    for (const Step& step : steps) {
        step.store(dictionary);
        EXPECT_EQ(dictionary.Size(), 1u);
        const DictionaryValue value = dictionary.Lookup("k").m_val;
        EXPECT_EQ(value.GetTypeIndex(), step.index);
        EXPECT_EQ(Dictionary::ValueTypeInfo(value), step.type) << step.index;
    }
}

TEST(Dictionary, TypedExtractionNeverConverts)
{
    // Five would fit in an unsigned or a float without loss, so the failures below come from the
    // stored type and not from the number.
    DictionaryValue signedFive = int32_t(5);
    const auto asUnsigned = Dictionary::GetUInt(signedFive);
    EXPECT_FALSE(asUnsigned.m_bValid);
    EXPECT_EQ(asUnsigned.m_val, 0u);
    EXPECT_FALSE(Dictionary::GetFloat(signedFive).m_bValid);
    EXPECT_EQ(Dictionary::GetInt(signedFive).m_val, 5);
    EXPECT_TRUE(Dictionary::GetInt(signedFive).m_bValid);

    DictionaryValue bytes = DictionaryBytes{1, 2, 3};
    const auto asText = Dictionary::GetString(bytes);
    EXPECT_FALSE(asText.m_bValid);
    EXPECT_TRUE(asText.m_val.IsEmpty());
    EXPECT_FALSE(Dictionary::GetDictionary(bytes).m_bValid);
    // A failed extraction leaves the value alone.
    EXPECT_EQ(*bytes.AsBytes(), (DictionaryBytes{1, 2, 3}));

    // The usual reading pattern gives the caller's default for an absent key and for a wrong type alike.
    Dictionary dictionary;
    dictionary.SetUInt("number", 4);
    for (const char* key : {"number", "missing"}) {
        auto found = dictionary.Lookup(key);
        // "number" is found but holds an unsigned, so ValueOr supplies the default; "missing" has
        // no entry and takes the other branch.
        const String text = found.m_bValid ? Dictionary::GetString(found.m_val).ValueOr("default") : "default";
        EXPECT_EQ(text, "default") << key;
    }
}

TEST(Dictionary, ExtractionHandsTheContentOverFromTheCopy)
{
    Dictionary inner;
    inner.SetString("name", "voice");
    Dictionary dictionary;
    dictionary.SetDictionary("inner", inner);
    dictionary.SetBytes("bytes", DictionaryBytes{9, 8});
    dictionary.SetString("text", "hello");

    // The copy is not const because a successful extraction moves the content out of it.
    auto copy = dictionary.Lookup("inner");
    const auto taken = Dictionary::GetDictionary(copy.m_val);
    ASSERT_TRUE(taken.m_bValid);
    EXPECT_EQ(taken.m_val, inner);
    // The emptied value keeps its type: it still answers as a dictionary, now without entries,
    // while the stored entry is untouched.
    ASSERT_NE(copy.m_val.AsDictionary(), nullptr);
    EXPECT_TRUE(copy.m_val.AsDictionary()->IsEmpty());
    EXPECT_EQ(*dictionary.Lookup("inner").m_val.AsDictionary(), inner);

    auto bytesCopy = dictionary.Lookup("bytes");
    EXPECT_EQ(Dictionary::GetBytes(bytesCopy.m_val).m_val, (DictionaryBytes{9, 8}));
    EXPECT_TRUE(bytesCopy.m_val.AsBytes()->empty());
    auto textCopy = dictionary.Lookup("text");
    EXPECT_EQ(Dictionary::GetString(textCopy.m_val).m_val, "hello");
    EXPECT_TRUE(textCopy.m_val.AsString()->IsEmpty());
    EXPECT_EQ(*dictionary.Lookup("text").m_val.AsString(), "hello");
}

TEST(Dictionary, CopiesAreDeepAndMovesEmptyTheSource)
{
    Dictionary leaf;
    leaf.SetFloat("gain", 0.5f);
    Dictionary middle;
    middle.SetDictionary("leaf", leaf);
    Dictionary original;
    original.SetDictionary("middle", middle);

    Dictionary copy = original;
    // Find and EditDictionary reach the nested entry in place, two levels down. Were any level
    // shared between the copies, the original gain would read 2.0 instead of 0.5.
    copy.Find("middle").EditDictionary()->Find("leaf").EditDictionary()->SetFloat("gain", 2.0f);
    // AsDictionary returns a pointer into the value, so the looked-up copies are kept in named
    // variables while it is used.
    const DictionaryValue originalMiddle = original.Lookup("middle").m_val;
    const DictionaryValue originalLeaf = originalMiddle.AsDictionary()->Lookup("leaf").m_val;
    EXPECT_EQ(*originalLeaf.AsDictionary()->Lookup("gain").m_val.AsFloat(), 0.5f);
    EXPECT_NE(copy, original);

    Dictionary handed = middle;
    Dictionary target;
    target.SetDictionary("moved", std::move(handed));
    EXPECT_TRUE(handed.IsEmpty());
    EXPECT_EQ(*target.Lookup("moved").m_val.AsDictionary(), middle);

    DictionaryBytes block{1, 2, 3};
    target.SetBytes("block", std::move(block));
    EXPECT_TRUE(block.empty());
    EXPECT_EQ(target.Lookup("block").m_val.AsBytes()->size(), 3u);

    // Moving a value that holds a subtree leaves it holding an empty dictionary, not nothing.
    DictionaryValue from = middle;
    DictionaryValue to = std::move(from);
    ASSERT_NE(from.AsDictionary(), nullptr);
    EXPECT_TRUE(from.AsDictionary()->IsEmpty());
    EXPECT_EQ(*to.AsDictionary(), middle);
}

TEST(Dictionary, KeysIterateInByteOrderWithPrefixesFirst)
{
    Dictionary dictionary;
    // Keys compare as unsigned bytes: "B" (0x42) precedes "a" (0x61), and the key starting with
    // 0xc3 comes last, where signed chars would put it before the letters.
    for (const char* key : {"b", "abc", "ab", "B", "\xc3\xa9", "a"})
        dictionary.SetUInt(key, 1);
    // The null key and the empty key are two entries, the null one first.
    dictionary.SetUInt(String(), 0);
    dictionary.SetUInt(String(""), 0);

    std::vector<std::string> order;
    // c_str() gives "" for the null key as well as for the empty one, so their order shows only in
    // this second list.
    std::vector<bool> isNull;
    for (const auto& [key, value] : dictionary) {
        order.push_back(key.c_str());
        isNull.push_back(key.IsNull());
    }
    EXPECT_EQ(order, (std::vector<std::string>{"", "", "B", "a", "ab", "abc", "b", "\xc3\xa9"}));
    EXPECT_TRUE(isNull[0]);
    EXPECT_FALSE(isNull[1]);
}
