// What differs between the systems view runs on. Each system has one source
// file under src/core/platform/ implementing all of this; CMake picks it.
#pragma once

#include <cstddef>

namespace view {

// Called once, before SDL_Init: steers SDL's choice of video driver away from
// ones that cannot work on this machine, where the system alone can tell
// (SDL_VIDEODRIVER in the environment still decides when it is set).
void prepareVideoDriver();

// One attempt to put bytes on standard error, exactly as given (no line-end
// translation), retried when a signal interrupts it. Returns how many bytes
// were written, or 0 or less when the stream takes no more. A stream whose
// reader has gone is a failure here, never a signal that ends the process.
std::ptrdiff_t writeStandardError(const char* bytes, std::size_t length);

// Sleeps for at least that many whole milliseconds.
void sleepMilliseconds(unsigned milliseconds);

}  // namespace view
