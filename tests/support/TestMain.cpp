// The main function of every test program: the whole run happens inside a redirected home folder.

#include "support/TestHome.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    TestSupport::TestHome home;
    return RUN_ALL_TESTS();
}
