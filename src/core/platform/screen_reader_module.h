// What the screen readers' module (atk_screen_reader.cpp, a shared object
// of its own that linux_screen_reader.cpp opens only when the desktop's
// accessibility bus says an assistive technology runs) offers the program:
// one table of C functions, found by name, so that the program itself never
// links ATK, GLib or the AT-SPI bridge.
#pragma once

#include <cstdint>

namespace view {

inline constexpr std::uint32_t kScreenReaderModuleVersion = 1;
inline constexpr const char* kScreenReaderModuleEntry = "view_screen_reader_module";

struct ScreenReaderModule {
    std::uint32_t version;  // kScreenReaderModuleVersion
    // The accessible objects made and the application registered on the
    // AT-SPI bus; false when the bridge cannot reach the bus (nothing is
    // left behind then, and stop need not be called).
    bool (*start)();
    // The grid as presented, columns x rows cells row by row (valid during
    // the call). The first call sets the text; each later one that differs
    // raises a removal and an insertion for each row that changed (all of
    // them when the grid's size changed).
    void (*show)(const std::uint8_t* cells, std::uint32_t columns, std::uint32_t rows);
    // Whether the window has the keyboard focus.
    void (*focus)(bool focused);
    // Answers what readers have asked: GLib's default main context, without
    // blocking.
    void (*pump)();
    // The application off the bus, and what the bridge listened to given back
    // (the objects themselves stay until the process ends).
    void (*stop)();
};

}  // namespace view

// The module's one exported symbol.
extern "C" const view::ScreenReaderModule* view_screen_reader_module();
