#pragma once

#include "base/String.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>
#include <string>

namespace AudioFixtures {

/// A test that puts small sound files into its own temporary folder.
struct AudioFileTest : ::testing::Test {
    TestSupport::TestHome home;

    /// Writes `bytes` as the file `name` of the temporary folder; its path.
    String write(const std::string& bytes, const std::string& name = "fixture")
    {
        const std::string path = home.tempFolder() + name;
        EXPECT_TRUE(TestSupport::writeFile(path, bytes));
        return String(path.c_str());
    }
};

} // namespace AudioFixtures
