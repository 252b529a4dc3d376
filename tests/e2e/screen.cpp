/*
 * Polls screenshots until one decodes to an expected screen, and turns cursor moves into key
 * presses.
 */
#include "screen.h"

#include <algorithm>
#include <thread>

namespace e2e {

int waitForScreen(const ViewProcess& view, const std::vector<ScreenText>& screens,
                  ScreenRead* last, std::chrono::milliseconds timeout) {
    const ScreenText& first = screens.at(0);
    // The grid's size comes from the first screen: "ab\ncd" is 2 columns by 2 rows. Without a
    // newline, find gives npos and the minimum falls back to the whole length.
    const int columns = static_cast<int>(std::min(first.find('\n'), first.size()));
    const int rows = static_cast<int>(std::ranges::count(first, '\n')) + 1;
    const auto deadline = std::chrono::steady_clock::now() + patient(timeout);
    for (;;) {
        *last = readScreen(view.capture(), columns, rows);
        if (last->faults.empty()) {
            auto shown = std::ranges::find(screens, last->text);
            if (shown != screens.end()) {
                return static_cast<int>(shown - screens.begin());
            }
        }
        // A program that has ended shows nothing more: no need to wait on.
        if (std::chrono::steady_clock::now() >= deadline || !view.running()) {
            return -1;
        }
        std::this_thread::sleep_for(15ms);
    }
}

void moveCursor(ViewProcess& view, Board& board, int x, int y) {
    std::string keys;
    // Of each opposite pair at most one is non-empty: from column 5 to 3 gives "aa" and no 'd'.
    keys.append(std::max(0, board.px - x), 'a');
    keys.append(std::max(0, x - board.px), 'd');
    keys.append(std::max(0, board.py - y), 'w');
    keys.append(std::max(0, y - board.py), 's');
    view.type(keys);
    board.px = x;
    board.py = y;
}

}  // namespace e2e
