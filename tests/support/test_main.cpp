// The main of every test program: runs the cases, then, in a build with LeakSanitizer, checks for
// leaks right there, while the program's threads (the renderer's, the toolkit's pools, the job
// threads) are idle and none is being started or ended. Left to the check at exit, it would run
// beside the static destructors that end those threads, and the sanitizer's own tracer can fault
// on a thread that is halfway out.
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#define LUMIVALE_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMIVALE_LEAK_CHECK 1
#endif
#endif

#ifdef LUMIVALE_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
#ifdef LUMIVALE_LEAK_CHECK
    // Reports and ends the program with the sanitizer's exit code when something leaked; the check
    // at exit is then skipped.
    __lsan_do_leak_check();
#endif
    return result;
}
