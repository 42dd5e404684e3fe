// The client program Lumivale: the slideshow of the signed-in account in a window or full
// screen, with its icon in the desktop's notification area.
#include "client/application.h"

int main(int argc, char** argv) {
    return Client::RunApplication(argc, argv);
}

#if defined(__SANITIZE_ADDRESS__)
// Leaks of the desktop libraries that Qt loads (D-Bus, fontconfig) are not the program's.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:libfontconfig.so\n";
}
#endif
