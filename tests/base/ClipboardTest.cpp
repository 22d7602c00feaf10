/*
 * Exercises the process-wide clipboard: a copy can carry a binary form under a numeric type id
 * together with a text, and readers ask for either one. Because this state is static, the fixture
 * clears it around the tests, and a test that registers a backend relies on TearDown to remove it.
 * The last test uses a recording backend to follow contents both ways, out to the window system
 * and back from another program.
 */
#include "base/Clipboard.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr unsigned kKnobValue = 0x6B6E6F62; // 'knob'

class ClipboardTest : public ::testing::Test {
protected:
    void SetUp() override { Util::Clipboard::Clear(); }
    void TearDown() override
    {
        // The backend is a local of the test body and already destroyed here, so the pointer has
        // to go before Clear() could call through it.
        Util::Clipboard::SetBackend(nullptr);
        Util::Clipboard::Clear();
    }
};

// Stands in for the window system: remembers what we published and can pretend another program copied.
class RecordingBackend : public Util::ClipboardBackend {
public:
    void Publish(const Util::ClipboardContents& contents) override
    {
        ++published;
        last = contents;
    }
    bool Fetch(Util::ClipboardContents& contents) override
    {
        if (!foreign)
            return false;
        contents = *foreign;
        return true;
    }

    int published = 0;
    Util::ClipboardContents last;
    std::optional<Util::ClipboardContents> foreign;
};

} // namespace

TEST_F(ClipboardTest, CarriesABinaryFormAndATextTogether)
{
    EXPECT_EQ(Util::Clipboard::MakeTypeId("Knob Value", kKnobValue), kKnobValue);
    Util::Clipboard::SetData(kKnobValue, Bytes{1, 2, 3}, "0.5 dB");

    EXPECT_TRUE(Util::Clipboard::HasData(kKnobValue));
    EXPECT_FALSE(Util::Clipboard::HasData(kKnobValue + 1));
    EXPECT_EQ(Util::Clipboard::GetText(), "0.5 dB");
    Bytes out;
    Util::Clipboard::GetData(kKnobValue, out, 10000);
    EXPECT_EQ(out, (Bytes{1, 2, 3}));

    // A later copy replaces both forms; a text alone leaves no binary form behind.
    Util::Clipboard::SetData({}, Bytes{9}, "plain");
    EXPECT_FALSE(Util::Clipboard::HasData(kKnobValue));
    EXPECT_EQ(Util::Clipboard::GetText(), "plain");

    // Nothing to put on it: the clipboard stays as it was.
    Util::Clipboard::SetData(kKnobValue, Bytes{}, String());
    EXPECT_EQ(Util::Clipboard::GetText(), "plain");

    // A binary form alone still counts as a copy, so the old text goes and reads as null, not as
    // "plain".
    Util::Clipboard::SetData(kKnobValue, Bytes{7}, String());
    EXPECT_TRUE(Util::Clipboard::GetText().IsNull());
}

TEST_F(ClipboardTest, GetDataLeavesTheVectorAloneWhenTheDataIsTooLongOrMissing)
{
    Util::Clipboard::SetData(kKnobValue, Bytes{1, 2, 3, 4, 5}, String());
    Bytes out{42};
    Util::Clipboard::GetData(kKnobValue, out, 4);
    EXPECT_EQ(out, Bytes{42});
    Util::Clipboard::GetData(kKnobValue + 1, out, 10000);
    EXPECT_EQ(out, Bytes{42});
    // The limit is inclusive: five bytes fit a limit of 5, while the limit of 4 above refused them
    // whole instead of cutting them.
    Util::Clipboard::GetData(kKnobValue, out, 5);
    EXPECT_EQ(out, (Bytes{1, 2, 3, 4, 5}));
}

TEST_F(ClipboardTest, PublishesToTheBackendAndReadsWhatOthersCopied)
{
    RecordingBackend backend;
    Util::Clipboard::SetBackend(&backend);
    Util::Clipboard::SetData(kKnobValue, Bytes{1}, "one");
    EXPECT_EQ(backend.published, 1);
    EXPECT_EQ(backend.last.text, "one");
    ASSERT_EQ(backend.last.data.count(Util::Clipboard::TypeName(kKnobValue)), 1u);
    // The name is the id in decimal: 0x6B6E6F62 is 1802399586.
    EXPECT_EQ(Util::Clipboard::TypeName(kKnobValue), "1802399586");

    Util::ClipboardContents other;
    other.hasText = true;
    other.text = "from another program";
    backend.foreign = other;
    EXPECT_EQ(Util::Clipboard::GetText(), "from another program");
    // The foreign contents hold a text alone, so the binary form set above must no longer be
    // found.
    EXPECT_FALSE(Util::Clipboard::HasData(kKnobValue));
}
