// e2e_screenshots DIR: starts view, plays a little and writes DIR/title.png
// (the title screen) and DIR/game.png (a game under way: a few cells dug, the
// cursor moved on), both scaled up 3x with nearest-pixel sampling.
#include <zlib.h>

#include <cstdio>
#include <exception>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "screen.h"
#include "process.h"

namespace {

using namespace e2e;

constexpr int kScale = 3;

void putBig32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += static_cast<char>((value >> shift) & 0xFF);
    }
}

void putChunk(std::string& png, const char* type, const std::string& data) {
    putBig32(png, static_cast<std::uint32_t>(data.size()));
    const std::string body = type + data;
    png += body;
    putBig32(png, static_cast<std::uint32_t>(
                      crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
}

// An 8-bit RGB PNG of the capture, each pixel a scale x scale block.
void writePng(const std::string& path, const Capture& shot, int scale) {
    const int width = shot.width * scale, height = shot.height * scale;
    std::string raw;
    for (int y = 0; y < height; ++y) {
        raw += '\0';  // filter type None
        for (int x = 0; x < width; ++x) {
            const std::uint32_t rgb = shot.at(x / scale, y / scale);
            raw += static_cast<char>(rgb >> 16);
            raw += static_cast<char>(rgb >> 8);
            raw += static_cast<char>(rgb);
        }
    }
    uLongf packedSize = compressBound(raw.size());
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                  reinterpret_cast<const Bytef*>(raw.data()), raw.size(), 9) != Z_OK) {
        throw std::runtime_error("zlib could not compress " + path);
    }
    packed.resize(packedSize);

    std::string header;
    putBig32(header, static_cast<std::uint32_t>(width));
    putBig32(header, static_cast<std::uint32_t>(height));
    header += std::string{8, 2, 0, 0, 0};  // 8 bits, RGB, deflate, no filter set, no interlace
    std::string png = "\x89PNG\r\n\x1a\n";
    putChunk(png, "IHDR", header);
    putChunk(png, "IDAT", packed);
    putChunk(png, "IEND", "");
    std::ofstream file(path, std::ios::binary);
    if (!(file << png)) {
        throw std::runtime_error("cannot write " + path);
    }
}

// A screenshot of the window once it shows exactly `screen`.
Capture captureShowing(const ViewProcess& view, const ScreenText& screen) {
    ScreenRead read;
    if (waitForScreen(view, {screen}, &read) != 0) {
        throw std::runtime_error("the window did not show the expected screen");
    }
    // The game draws only in answer to keys, so the picture stays as it is.
    for (int attempt = 0; attempt < 100; ++attempt) {
        Capture shot = view.capture();
        read = readScreen(shot, kColumns, kRows);
        if (read.faults.empty() && read.text == screen) {
            return shot;
        }
    }
    throw std::runtime_error("the window changed under the screenshot");
}

// Plays one game: digs a handful of cells, then moves the cursor on. Nothing
// when a dig hits a mine (the board is random), else the final screenshot.
std::optional<Capture> playAGame() {
    ViewProcess view;
    captureShowing(view, titleScreen());
    view.type(" ");
    Board board;
    const std::pair<int, int> digs[] = {{5, 5}, {6, 5}, {6, 6}, {4, 4}, {3, 6}, {7, 7}};
    for (const auto& [x, y] : digs) {
        moveCursor(view, board, x, y);
        view.type(" ");
        Board lost = board;
        board.cell(x, y) = ' ';
        lost.cell(x, y) = '*';
        lost.lost = true;
        ScreenRead read;
        switch (waitForScreen(view, {board.screen(), lost.screen()}, &read)) {
        case 0:
            break;
        case 1:
            view.type("x");  // leaves the losing screen; the game ends
            view.waitForExit();
            return std::nullopt;
        default:
            throw std::runtime_error("the window showed neither a dug cell nor the losing screen");
        }
    }
    moveCursor(view, board, 7, 3);
    Capture shot = captureShowing(view, board.screen());
    view.press("Escape");
    view.waitForExit();
    return shot;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: e2e_screenshots DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    try {
        {
            ViewProcess view;
            writePng(dir + "/title.png", captureShowing(view, titleScreen()), kScale);
            view.press("Escape");
            view.waitForExit();
        }
        for (int attempt = 0; attempt < 50; ++attempt) {
            if (std::optional<Capture> shot = playAGame()) {
                writePng(dir + "/game.png", *shot, kScale);
                return 0;
            }
        }
        throw std::runtime_error("every game hit a mine too early");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "e2e_screenshots: %s\n", error.what());
        return 1;
    }
}
