// What linux.cpp's wait asks of linux_screen_reader.cpp.
#pragma once

namespace view {

// While a screen reader's module runs, the longest the program waits for an
// event before it answers what readers have asked of it over the bus.
inline constexpr unsigned kScreenReaderAnswerMilliseconds = 20;

// The longest of `milliseconds` to wait for the next event before
// serveScreenReader: all of it when no module runs.
unsigned screenReaderWaitLimit(unsigned milliseconds);

// Answers the readers (GLib's main context, in the module) and reads the
// accessibility bus's status, without waiting; nothing without a session bus.
void serveScreenReader();

}  // namespace view
