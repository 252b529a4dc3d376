// The screens the built-in game is expected to show, as text: what every
// suite that reads the program's window compares with (the Linux and Wine
// suites through screen.h, the browser's through tests/web).
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

// A screen as text: one character (byte) per cell, rows joined by '\n'.
using ScreenText = std::string;

// The game's 19 x 10 grid.
inline constexpr int kColumns = 19;
inline constexpr int kRows = 10;
inline constexpr int kBoardSide = 9;

namespace layout {

inline std::vector<std::string> blankRows() {
    return std::vector<std::string>(kRows, std::string(kColumns, ' '));
}

// Writes text at a 1-based column and row.
inline void put(std::vector<std::string>& rows, int column, int row, std::string_view text) {
    rows[row - 1].replace(column - 1, text.size(), text);
}

inline ScreenText join(const std::vector<std::string>& rows) {
    ScreenText text;
    for (const std::string& row : rows) {
        if (!text.empty()) {
            text += '\n';
        }
        text += row;
    }
    return text;
}

}  // namespace layout

inline ScreenText titleScreen() {
    auto rows = layout::blankRows();
    layout::put(rows, 8, 3, "mines");
    layout::put(rows, 7, 4, "by  zub");
    layout::put(rows, 5, 9, "press space");
    return layout::join(rows);
}

// What the game shows while playing: the cells as drawn ('.', ' ' or '*',
// indexed [y][x] 0-based), the cursor (1-based board position) and whether
// the losing message is up.
struct Board {
    std::array<std::string, kBoardSide> cells;
    int px = 5;
    int py = 5;
    bool lost = false;

    Board() {
        cells.fill(std::string(kBoardSide, '.'));
    }
    char& cell(int x, int y) {  // 1-based
        return cells[y - 1][x - 1];
    }
    ScreenText screen() const {
        auto rows = layout::blankRows();
        for (int y = 1; y <= kBoardSide; ++y) {
            for (int x = 1; x <= kBoardSide; ++x) {
                layout::put(rows, 2 * x, y, std::string(1, cells[y - 1][x - 1]));
            }
        }
        layout::put(rows, 2 * px - 1, py, "[");
        layout::put(rows, 2 * px + 1, py, "]");
        if (lost) {
            layout::put(rows, 6, 10, "you  lose");
        }
        return layout::join(rows);
    }
};

}  // namespace e2e
