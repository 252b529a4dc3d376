// The program from start-up to its exit status, and the orderly teardown.
#pragma once

#include <SDL.h>

#include <string_view>

#include "view/host_error.h"
#include "view/text_display.h"

namespace view {

// The one display of the process, from start-up to shutdown.
extern TextDisplay processDisplay;

// SDL2 with the given subsystems; an empty set is an error of its own.
Status initSdl(Uint32 subsystems);

// Start-up up to and including the display: SDL2, the window, the renderer,
// the atlas texture and the 21 x 7 grid. A failure releases what start-up
// made, newest first, but leaves SDL2 initialised.
Status startUp();

// Releases what the lifecycle flags say exists: the VM, the display, SDL2,
// then the allocator.
void shutdown();

// Writes "error: " and the error's name and a line feed to standard error,
// in one piece.
void writeErrorLine(HostError error);

// Start-up, then the script phase with `script`, then shutdown or the error
// line. Returns the exit status: 0 after a clean run, 1 after a failure.
int runProgram(std::string_view script);

}  // namespace view
