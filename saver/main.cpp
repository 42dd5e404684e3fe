// The screensaver program saver: the slideshow of the account the client used last, full screen
// while the computer is idle, in another program's window as a preview, or in the window the
// desktop's screensaver daemon gives it.
#include "core/heap.h"
#include "saver/run.h"

int main(int argc, char** argv) {
    core::BoundHeapArenas();
    return Saver::RunScreenSaverProgram(argc, argv);
}

#if defined(__SANITIZE_ADDRESS__)
// Leaks of the desktop libraries that Qt loads (D-Bus, fontconfig) are not the program's.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:libfontconfig.so\n";
}
#endif
