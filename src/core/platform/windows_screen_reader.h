// The Windows platform file's screen reading, reachable by its tests: the
// provider a client was given, and the text a change of the grid is said as.
#pragma once

#include <cstddef>
#include <cstdint>

#include "view/platform.h"
#include "windows_ui_automation.h"

namespace view {

// A row of the grid as UTF-8 text: screenRowText (view/screen_text.h), or a
// test's.
using RowText = std::size_t (*)(const std::uint8_t* cells, std::uint32_t columns, std::uint32_t row,
                                char* out, std::size_t capacity);

// The window's provider, with a reference for the caller, once a client has
// asked for it (its first WM_GETOBJECT) and until stopScreenReading; null
// before and after.
IRawElementProviderSimple* screenReaderProvider();

// What a frame of `cells` (columns x rows) says after one of `before`
// (beforeColumns x beforeRows, or none: null): the rows that differ from the
// same row before, or all of them when the grid's size changed, each without
// its trailing blanks (each row as `rowText` gives it, in UTF-16), those
// left empty passed over, one after another with "\r\n" between them. Written into `out` (up to
// `capacity` characters, the last row cut short where it does not fit); returns how many there are.
std::size_t changedRowsText(const std::uint8_t* before, std::uint32_t beforeColumns,
                            std::uint32_t beforeRows, const std::uint8_t* cells,
                            std::uint32_t columns, std::uint32_t rows, RowText rowText,
                            wchar_t* out, std::size_t capacity);

}  // namespace view
