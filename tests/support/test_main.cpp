// The main of every test program, in place of GoogleTest's own so that the sanitizer setting
// below comes with every test program.
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#define LUMIVALE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMIVALE_ASAN 1
#endif
#endif

#ifdef LUMIVALE_ASAN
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
    return RUN_ALL_TESTS();
}
