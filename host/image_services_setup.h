#pragma once
// What both programs hand the shared logic at start-up: the image scaler over the program's image
// processor and the size of the primary screen (the wallpaper's copy is scaled to it). The screen
// size is read on the interface thread and kept, so any thread may ask for it; before the first
// read (or without a screen) it is zero, which the wallpaper reports as a failure. Call once the
// application object exists, on the interface thread.
namespace Client {

void InstallImageServices();

}  // namespace Client
