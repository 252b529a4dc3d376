// The Windows platform file's answer to console control events, reachable by
// its tests without a console to raise the events in.
#pragma once

namespace view {

// What the console control handler does with `event` (a CTRL_*_EVENT):
// Ctrl+C and Ctrl+Break post a quit request and return true at once; closing
// the console, logging off and shutting down post one and then wait up to
// `graceMilliseconds` for the process to end before returning true (Windows
// ends the process as soon as the handler returns). Any other event is left
// to the next handler: false, nothing posted.
bool answerConsoleControl(unsigned long event, unsigned long graceMilliseconds);

}  // namespace view
