#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

TEST(TestSupport, HomeIsRedirected)
{
    std::string home = std::getenv("HOME");
    EXPECT_NE(home.find("tessaly-test-"), std::string::npos);
}

TEST(TestSupport, CountsAllocationsOfThisThread)
{
    TestSupport::AllocationCounter counter;
    auto p = std::make_unique<int>(3);
    EXPECT_EQ(counter.allocations(), 1u);
    p.reset();
    EXPECT_EQ(counter.releases(), 1u);
}
