// The main function of every test program: the whole run happens inside a redirected home folder.

#include "support/TestHome.h"

#include <gtest/gtest.h>

// glibc's newlocale leaks its parsed copy of LOCPATH on every call while that variable is set, and the
// comma-locale fixture sets it. The leak is the C library's, so the leak checker is told to pass over it.
// The font configuration keeps a few blocks from its start-up for the life of the process; the same.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    return "leak:__argz_add_sep\n"
           "leak:libfontconfig.so\n";
}

// The software GL driver's own worker threads and Xlib's lock handling after a lost server connection
// are reported by the thread checker inside those libraries; nothing of ours is covered by this.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions()
{
    return "race:swrast_dri.so\n"
           "mutex:libX11.so.6\n";
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    TestSupport::TestHome home;
    return RUN_ALL_TESTS();
}
