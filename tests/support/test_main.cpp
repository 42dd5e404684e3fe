// The main of every test program: runs the cases, then, in a build with LeakSanitizer, checks for
// leaks right there, while the program's threads (the renderer's, the toolkit's pools, the job
// threads) are idle, rather than at exit beside the static destructors that end them.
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

// The sanitizer runtime of GCC 12 (and up to 13, LLVM 16) takes a dynamic TLS block that happens
// to sit at a certain page offset for an old glibc's block header and reads a made-up address
// range from it; the leak check's tracer then faults now and again, after every case passed. The
// blocks the dynamic linker allocates are scanned as roots anyway, so the interceptor is left off.
// scripts/test.sh sets the same for the programs the tests start.
extern "C" const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}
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
