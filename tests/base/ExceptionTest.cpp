/*
 * Checks the exact text that exceptions describe themselves with, and that the throwing macro
 * records the message, file and line.
 */
#include "base/Exception.h"

#include <gtest/gtest.h>

TEST(Exception, DescribesMessageAndThrowSite)
{
    Exception::Base e("disk full", "src/x.cpp", 42);
    EXPECT_EQ(e.Describe(), "Base:\n\tdisk full\n\tsrc/x.cpp (42): Thrown, GetLastError(): 0\n");
}

TEST(Exception, UnknownThrowSiteLeavesTheFileBlank)
{
    Exception::Base e("m");
    // A throw site that was not given shows as an empty file name and line -1.
    EXPECT_EQ(e.Describe(), "Base:\n\tm\n\t (-1): Thrown, GetLastError(): 0\n");
}

TEST(Exception, StreamAndParserExceptionsNameTheirClass)
{
    Util::Exception::DataStreamIO io("short read", "a.cpp", 1);
    Util::Exception::TabDelimitedValuesParse tab("bad row", "b.cpp", 2);
    // A derived class appends its own name to the base description, so the base text is built here
    // with the same arguments.
    EXPECT_EQ(io.Describe(), Exception::Base("short read", "a.cpp", 1).Describe() + "\nDataStreamIO\n");
    EXPECT_EQ(tab.Describe(), Exception::Base("bad row", "b.cpp", 2).Describe() + "\nTabDelimitedValuesParse\n");
}

TEST(Exception, ThrowMacroRecordsThisFileAndLine)
{
    try {
        TESSALY_THROW(Util::Exception::DataStreamIO, String("boom"));
    } catch (const Exception::Base& e) {
        EXPECT_EQ(e.GetMessage(), "boom");
        EXPECT_TRUE(e.GetSourceFile().EndsWith("ExceptionTest.cpp"));
        EXPECT_GT(e.GetLine(), 0);
        return;
    }
    // Reached only if the macro did not throw, since the handler returns.
    FAIL() << "nothing was thrown";
}
