/*
 * Brings the program to a wait for a key and ends it there in one of four ways, so a suite can
 * cross each place with each way.
 */
#include "leaving.h"

#include <signal.h>

#include "expect.h"

namespace e2e {

testing::AssertionResult reachesTheKeyWait(ViewProcess& view, Where where,
                                           std::chrono::milliseconds timeout) {
    if (auto title = shows(view, titleScreen(), timeout); !title || where == Where::Title) {
        return title;
    }
    // The keys begin a game, step one column right and dig, so the expected board has its cursor
    // at column 6 and cell (6, 5) opened.
    view.type(" d ");
    Board board;
    board.px = 6;
    board.cell(6, 5) = ' ';
    return shows(view, board.screen(), timeout);
}

void leave(ViewProcess& view, How how) {
    switch (how) {
    case How::Escape:
        view.press("Escape");
        break;
    case How::CloseRequest:
        view.requestClose();
        break;
    case How::Sigterm:
        view.sendSignal(SIGTERM);
        break;
    case How::Sigint:
        view.sendSignal(SIGINT);
        break;
    }
}

std::string leavingName(Where where, How how) {
    // Both tables are indexed by enum value and must keep the enums' order: Sigint (3) with
    // Playing (1) gives "SigintWhilePlaying".
    static const char* const places[] = {"OnTitle", "WhilePlaying"};
    static const char* const ways[] = {"Escape", "CloseRequest", "Sigterm", "Sigint"};
    return std::string(ways[static_cast<int>(how)]) + places[static_cast<int>(where)];
}

}  // namespace e2e
