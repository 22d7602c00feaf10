#pragma once

// For a test's own measures over whole renders: arithmetic on the test's private buffers, on the test's thread
// only. The thread checker would watch every sample they read and could never find a race there, and under it
// such brute-force measures took far longer than the renders they judge. The code under test stays checked.
#if defined(__SANITIZE_THREAD__)
#define NOT_THREAD_CHECKED __attribute__((no_sanitize("thread")))
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define NOT_THREAD_CHECKED __attribute__((no_sanitize("thread")))
#endif
#endif
#ifndef NOT_THREAD_CHECKED
#define NOT_THREAD_CHECKED
#endif
