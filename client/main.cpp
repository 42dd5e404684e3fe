// The client program Lumivale: the slideshow of the signed-in account in a window or full
// screen, with its icon in the desktop's notification area.
#include "client/application.h"

int main(int argc, char** argv) {
    return Client::RunApplication(argc, argv);
}
