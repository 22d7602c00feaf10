/*
 * Checks the wording of the progress line and when it is drawn. Text is compared directly; show
 * and clear write to a memory stream under a clock that the test moves by hand, so no test waits.
 */
#include "ProgressLine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using Adapter::ProgressLine;

namespace {

/// What a progress line wrote, over a clock that the test moves.
struct Drawn {
    char* buffer = nullptr;
    std::size_t size = 0;
    // Has to be declared after buffer and size, whose own initialisers would otherwise overwrite
    // what the stream stored there.
    std::FILE* stream = open_memstream(&buffer, &size);
    std::chrono::steady_clock::time_point now{};

    ~Drawn()
    {
        // Closing still updates the buffer, so freeing comes second.
        std::fclose(stream);
        std::free(buffer);
    }
    ProgressLine::Clock clock()
    {
        return [this] { return now; };
    }
    std::string text()
    {
        // The buffer and size are only valid after a flush.
        std::fflush(stream);
        return std::string(buffer, size);
    }
};

} // namespace

TEST(ProgressLine, SaysHowMuchAudioIsDoneAndHowLongTheRestWillTake)
{
    struct Case {
        double done, total, elapsed;
        const char* text;
    };
    // The rest is estimated from the pace so far and rounded up: 15.02 s left at 12.34 s per
    // second is 1.2, shown as 2. Without progress there is no estimate.
    const Case cases[] = {
        {0.0, 27.36, 0.0, "Rendering   0%  00:00:00.00 of 00:00:27.36"},
        {12.34, 27.36, 1.0, "Rendering  45%  00:00:12.34 of 00:00:27.36, 00:00:02 left"},
        {900.0, 3600.0, 60.0, "Rendering  25%  00:15:00.00 of 01:00:00.00, 00:03:00 left"},
        {27.36, 27.36, 2.5, "Rendering 100%  00:00:27.36 of 00:00:27.36"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProgressLine::Text(c.done, c.total, c.elapsed), c.text);
}

TEST(ProgressLine, DrawsInPlaceOnATerminalAtAStepsRateAndNothingElsewhere)
{
    Drawn pipe;
    {
        ProgressLine line(pipe.stream, false, pipe.clock());
        for (int i = 0; i <= 10; ++i)
            line.show(i, 10.0);
        line.clear();
    }
    // Read after the scope ends, so the destructor's output counts too.
    EXPECT_EQ(pipe.text(), "");

    Drawn terminal;
    {
        ProgressLine line(terminal.stream, true, terminal.clock());
        line.show(1.0, 10.0);
        terminal.now += std::chrono::milliseconds(50);
        line.show(2.0, 10.0); // too soon after the last
        terminal.now += std::chrono::milliseconds(100);
        line.show(3.0, 10.0);
        line.clear();
        EXPECT_EQ(terminal.text(),
            "\r\033[KRendering  10%  00:00:01.00 of 00:00:10.00, 00:00:00 left"
            "\r\033[KRendering  30%  00:00:03.00 of 00:00:10.00, 00:00:01 left\r\033[K");
        line.show(10.0, 10.0); // the end is always drawn
    }
    EXPECT_NE(terminal.text().find("100%  00:00:10.00 of 00:00:10.00\r\033[K"), std::string::npos)
        << "and taken away at the end";
}
