// The client program: the slideshow of the signed-in account in a window or full screen, with its
// icon in the desktop's notification area. Users start it as Lumivale, the start-up program that
// executes it (client/launcher/).
#include "client/application.h"
#include "core/heap.h"
#include "core/process.h"

int main(int argc, char** argv) {
    core::BoundHeapArenas();
    // The start-up program's path is the program's path for start at log-in and the screensaver.
    core::adopt_program_path();
    return Client::RunApplication(argc, argv);
}

#if defined(__SANITIZE_ADDRESS__)
// Leaks of the desktop libraries that Qt loads (D-Bus, fontconfig) are not the program's.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:libfontconfig.so\n";
}
#endif
