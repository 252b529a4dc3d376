// Every way a user ends the program while it waits for a key, on the title
// screen and during a game: the rows the end-to-end suites of each system
// take their cases from (game_test.cpp, wine/wine_game_test.cpp).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "process.h"

namespace e2e {

enum class Where { Title, Playing };
enum class How { Escape, CloseRequest, Sigterm, Sigint };

// Brings the program to its key wait at `where`: the title screen, and when
// playing a game begun with its first dig.
testing::AssertionResult reachesTheKeyWait(ViewProcess& view, Where where,
                                           std::chrono::milliseconds timeout = 10s);

// Ends it `how`: Escape, the desktop's close request, or a signal.
void leave(ViewProcess& view, How how);

// "EscapeOnTitle", "SigintWhilePlaying"...
std::string leavingName(Where where, How how);

}  // namespace e2e
