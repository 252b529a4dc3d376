// The window's grid for Windows' screen readers (windows_screen_reader.cpp),
// in the program's own process under Wine, with the window start-up made:
// nothing loaded or made until a client asks for the window's provider
// (WM_GETOBJECT, sent as UI Automation sends it), then the document a
// client reads, its ranges moved as a screen reader moves over them, what
// a change is said as, and the window let go at the end. (Wine's UI
// Automation gives a client in another process the element's properties
// only: the Wine suite reads those as NVDA would, beside view.exe.)
#include <windows.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "program.h"
#include "view/platform.h"
#include "view/program.h"
#include "view/screen_text.h"
#include "windows_screen_reader.h"

namespace {

using uia::ITextProvider;
using uia::ITextRangeProvider;

HWND windowOf(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    return SDL_GetWindowWMInfo(window, &info) == SDL_TRUE ? info.info.win.window : nullptr;
}

// WM_GETOBJECT for UI Automation's root object, its id as a 32-bit client
// sends it (not sign-extended).
LRESULT askForTheProvider(HWND window) {
    return SendMessageW(window, WM_GETOBJECT, 0, static_cast<LPARAM>(static_cast<DWORD>(-25)));
}

std::wstring textOf(ITextRangeProvider* range, int maxLength = -1) {
    BSTR text = nullptr;
    EXPECT_EQ(range->GetText(maxLength, &text), S_OK);
    std::wstring result = text != nullptr ? std::wstring(text, SysStringLen(text)) : L"(none)";
    SysFreeString(text);
    return result;
}

// A 4 x 3 grid: "ab c", "|   " (cell 0 is the code page's box-drawing bar)
// and "  de".
const std::vector<std::uint8_t> kCells = {'a', 'b', ' ', 'c', 0x00, ' ',
                                          ' ', ' ', ' ', ' ', 'd',  'e'};
const std::wstring kText = L"ab c\r\n\u2502   \r\n  de";

class ScreenReader : public test::ProgramTest {
protected:
    void SetUp() override {
        test::ProgramTest::SetUp();
        window_ = windowOf(view::processDisplay.window);
        ASSERT_NE(window_, nullptr);
    }
    void TearDown() override {
        if (text_ != nullptr) {
            text_->Release();
        }
        if (provider_ != nullptr) {
            provider_->Release();
        }
        test::ProgramTest::TearDown();
    }

    // The provider a client is given, and its text pattern.
    void connect() {
        ASSERT_NE(askForTheProvider(window_), 0);
        provider_ = view::screenReaderProvider();
        ASSERT_NE(provider_, nullptr);
        IUnknown* pattern = nullptr;
        ASSERT_EQ(provider_->GetPatternProvider(uia::kTextPattern, &pattern), S_OK);
        ASSERT_NE(pattern, nullptr);
        ASSERT_EQ(pattern->QueryInterface(uia::kITextProvider, reinterpret_cast<void**>(&text_)),
                  S_OK);
        pattern->Release();
    }
    void present(const std::vector<std::uint8_t>& cells, std::uint32_t columns,
                 std::uint32_t rows) {
        view::framePresented(cells.data(), columns, rows);
    }
    ITextRangeProvider* document() {
        ITextRangeProvider* range = nullptr;
        EXPECT_EQ(text_->get_DocumentRange(&range), S_OK);
        return range;
    }
    // The place `at` characters from the start, moved to as a reader moves
    // (a row's "\r\n" is one character).
    ITextRangeProvider* placeAt(int at) {
        ITextRangeProvider* range = document();
        int moved = 0;
        range->MoveEndpointByUnit(uia::TextPatternRangeEndpoint_End, uia::TextUnit_Document, -1,
                                  &moved);
        range->MoveEndpointByUnit(uia::TextPatternRangeEndpoint_End, uia::TextUnit_Character, at,
                                  &moved);
        range->MoveEndpointByUnit(uia::TextPatternRangeEndpoint_Start, uia::TextUnit_Character, at,
                                  &moved);
        return range;
    }

    HWND window_ = nullptr;
    IRawElementProviderSimple* provider_ = nullptr;
    ITextProvider* text_ = nullptr;
};

std::wstring stringProperty(IRawElementProviderSimple* provider, PROPERTYID id) {
    VARIANT value;
    EXPECT_EQ(provider->GetPropertyValue(id, &value), S_OK);
    std::wstring text = value.vt == VT_BSTR ? std::wstring(value.bstrVal) : L"(not a string)";
    VariantClear(&value);
    return text;
}

VARIANT property(IRawElementProviderSimple* provider, PROPERTYID id) {
    VARIANT value;
    EXPECT_EQ(provider->GetPropertyValue(id, &value), S_OK);
    return value;
}

TEST_F(ScreenReader, NothingIsLoadedOrMadeUntilAClientAsksForTheWindow) {
    present(kCells, 4, 3);
    EXPECT_EQ(GetModuleHandleW(L"uiautomationcore.dll"), nullptr);
    // An accessibility client of the older kind (MSAA) asks for the client
    // area: that is SDL's (nothing) to answer.
    EXPECT_EQ(SendMessageW(window_, WM_GETOBJECT, 0, static_cast<LPARAM>(OBJID_CLIENT)), 0);
    EXPECT_EQ(GetModuleHandleW(L"uiautomationcore.dll"), nullptr);
    EXPECT_EQ(view::screenReaderProvider(), nullptr);

    ASSERT_NO_FATAL_FAILURE(connect());
    EXPECT_NE(GetModuleHandleW(L"uiautomationcore.dll"), nullptr);
    EXPECT_EQ(stringProperty(provider_, uia::kName), L"view");
    const VARIANT type = property(provider_, uia::kControlType);
    EXPECT_EQ(type.vt, VT_I4);
    EXPECT_EQ(type.lVal, uia::kDocumentControl);
    const VARIANT focusable = property(provider_, uia::kIsKeyboardFocusable);
    EXPECT_EQ(focusable.vt, VT_BOOL);
    EXPECT_EQ(focusable.boolVal, VARIANT_TRUE);
    // Focus follows the window's.
    SetFocus(window_);
    EXPECT_EQ(property(provider_, uia::kHasKeyboardFocus).boolVal, VARIANT_TRUE);
    SetFocus(nullptr);
    EXPECT_EQ(property(provider_, uia::kHasKeyboardFocus).boolVal, VARIANT_FALSE);
    ProviderOptions options{};
    EXPECT_EQ(provider_->get_ProviderOptions(&options), S_OK);
    EXPECT_EQ(options, ProviderOptions_ServerSideProvider);
    IRawElementProviderSimple* host = nullptr;
    EXPECT_EQ(provider_->get_HostRawElementProvider(&host), S_OK);
    ASSERT_NE(host, nullptr)
        << "the window's own element, which UI Automation merges with this one";
    host->Release();
    // The text pattern, and no other (the value pattern's id: 10002).
    IUnknown* other = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(provider_->GetPatternProvider(10002, &other), S_OK);
    EXPECT_EQ(other, nullptr);
    // The same provider to the next client.
    EXPECT_NE(askForTheProvider(window_), 0);
    IRawElementProviderSimple* again = view::screenReaderProvider();
    EXPECT_EQ(again, provider_);
    again->Release();
}

// A screen reader's request comes from its own thread (its process), and
// is answered while the program waits for the next event, with nothing to
// draw: the client's request wakes nothing, and the event after it, pushed
// by the client once answered, ends the wait.
TEST_F(ScreenReader, AClientIsAnsweredWhileTheProgramWaitsForAnEvent) {
    present(kCells, 4, 3);
    LRESULT answered = 0;
    std::thread client([&] {
        answered = askForTheProvider(window_);
        SDL_Event done{};
        done.type = SDL_USEREVENT;
        SDL_PushEvent(&done);
    });
    SDL_Event event{};
    bool woken = false;
    while (!woken && view::waitForEvent(event, 60000)) {
        woken = event.type == SDL_USEREVENT;
    }
    client.join();
    EXPECT_TRUE(woken) << "the wait ran out";
    EXPECT_NE(answered, 0);
}

TEST_F(ScreenReader, TheDocumentHoldsTheLastFramesRows) {
    present(kCells, 4, 3);
    ASSERT_NO_FATAL_FAILURE(connect());
    ITextRangeProvider* whole = document();
    EXPECT_EQ(textOf(whole), kText);
    EXPECT_EQ(textOf(whole, 3), L"ab ");
    uia::SupportedTextSelection selection{};
    EXPECT_EQ(text_->get_SupportedTextSelection(&selection), S_OK);
    EXPECT_EQ(selection, uia::SupportedTextSelection_None);
    SAFEARRAY* visible = nullptr;
    ASSERT_EQ(text_->GetVisibleRanges(&visible), S_OK);
    LONG last = -1;
    SafeArrayGetUBound(visible, 1, &last);
    EXPECT_EQ(last, 0) << "one range: the whole grid is on screen";
    SafeArrayDestroy(visible);

    // The next frame, of another size: a range held reads what is there now.
    const std::vector<std::uint8_t> next = {'x', 'y', 'z', 'w', 'v', 'u'};
    present(next, 3, 2);
    EXPECT_EQ(textOf(whole), L"xyz\r\nwvu");
    whole->Release();
}

struct UnitRow {
    const char* name;
    int at;  // the place the range starts as, in characters from the start
    uia::TextUnit unit;
    std::wstring text;  // the unit that encloses it
};

TEST_F(ScreenReader, ARangeExpandsToTheUnitAroundIt) {
    present(kCells, 4, 3);
    ASSERT_NO_FATAL_FAILURE(connect());
    const std::vector<UnitRow> rows = {
        {"a row, with its break", 1, uia::TextUnit_Line, L"ab c\r\n"},
        {"the last row, which has none", 12, uia::TextUnit_Line, L"  de"},
        {"a row's start", 5, uia::TextUnit_Line, L"\u2502   \r\n"},
        {"a paragraph is a row", 6, uia::TextUnit_Paragraph, L"\u2502   \r\n"},
        {"a word, with the blanks after it", 1, uia::TextUnit_Word, L"ab "},
        {"a format run is a word", 3, uia::TextUnit_Format, L"c\r\n"},
        {"a character", 2, uia::TextUnit_Character, L" "},
        {"a row's break is one character", 4, uia::TextUnit_Character, L"\r\n"},
        {"a page is the document", 8, uia::TextUnit_Page, kText},
        {"at the very end, the last unit", 14, uia::TextUnit_Character, L"e"},
    };
    for (const UnitRow& row : rows) {
        SCOPED_TRACE(row.name);
        ITextRangeProvider* range = placeAt(row.at);
        EXPECT_EQ(textOf(range), L"");
        EXPECT_EQ(range->ExpandToEnclosingUnit(row.unit), S_OK);
        EXPECT_EQ(textOf(range), row.text);
        range->Release();
    }
}

struct MoveRow {
    const char* name;
    int at;
    uia::TextUnit unit;
    bool expanded;  // a range holding its unit, or a place
    int count;
    int moved;
    std::wstring text;  // after the move
    int endsAt;         // where its start ends up, in characters
};

TEST_F(ScreenReader, ARangeMovesByUnitsAsFarAsTheTextGoes) {
    present(kCells, 4, 3);
    ASSERT_NO_FATAL_FAILURE(connect());
    const std::vector<MoveRow> rows = {
        {"the next row", 0, uia::TextUnit_Line, true, 1, 1, L"\u2502   \r\n", 5},
        {"past the last row: to it", 0, uia::TextUnit_Line, true, 5, 2, L"  de", 10},
        {"back a row", 6, uia::TextUnit_Line, true, -1, -1, L"ab c\r\n", 0},
        {"back past the first: to it", 6, uia::TextUnit_Line, true, -4, -1, L"ab c\r\n", 0},
        {"the next word", 0, uia::TextUnit_Word, true, 1, 1, L"c\r\n", 3},
        {"a place, over a break", 3, uia::TextUnit_Character, false, 2, 2, L"", 5},
        {"a place, to the very end", 0, uia::TextUnit_Character, false, 100, 14, L"", 14},
        {"a place, by the document", 5, uia::TextUnit_Document, false, -1, -1, L"", 0},
    };
    for (const MoveRow& row : rows) {
        SCOPED_TRACE(row.name);
        ITextRangeProvider* range = placeAt(row.at);
        if (row.expanded) {
            range->ExpandToEnclosingUnit(row.unit);
        }
        int moved = 0;
        EXPECT_EQ(range->Move(row.unit, row.count, &moved), S_OK);
        EXPECT_EQ(moved, row.moved);
        EXPECT_EQ(textOf(range), row.text);
        ITextRangeProvider* start = placeAt(row.endsAt);
        int order = 2;
        EXPECT_EQ(range->CompareEndpoints(uia::TextPatternRangeEndpoint_Start, start,
                                          uia::TextPatternRangeEndpoint_Start, &order),
                  S_OK);
        EXPECT_EQ(order, 0) << "starts at " << row.endsAt;
        start->Release();
        range->Release();
    }
}

TEST_F(ScreenReader, TextIsFoundWithinARange) {
    present(kCells, 4, 3);
    ASSERT_NO_FATAL_FAILURE(connect());
    ITextRangeProvider* whole = document();
    BSTR wanted = SysAllocString(L"DE");
    ITextRangeProvider* found = nullptr;
    EXPECT_EQ(whole->FindText(wanted, FALSE, TRUE, &found), S_OK);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(textOf(found), L"de");
    found->Release();
    EXPECT_EQ(whole->FindText(wanted, FALSE, FALSE, &found), S_OK);
    EXPECT_EQ(found, nullptr) << "case counts when asked to";
    SysFreeString(wanted);
    whole->Release();
}

struct ChangeRow {
    const char* name;
    std::vector<std::uint8_t> before;  // empty: no frame before
    std::uint32_t beforeColumns;
    std::vector<std::uint8_t> cells;  // 3 x 2
    std::wstring said;
};

TEST(ScreenReaderChanges, TheRowsThatChangedAreSaidWithoutTheirTrailingBlanks) {
    const std::vector<ChangeRow> rows = {
        {"the first frame: every row", {}, 3, {'a', ' ', ' ', 'b', 'c', ' '}, L"a\r\nbc"},
        {"one row changed",
         {'a', ' ', ' ', 'b', 'c', ' '},
         3,
         {'a', ' ', ' ', 'b', 'd', ' '},
         L"bd"},
        {"through the code page",
         {'a', ' ', ' ', 'b', 'c', ' '},
         3,
         {0x00, 'a', ' ', 'b', 'c', ' '},
         L"\u2502a"},
        {"a row made blank: nothing",
         {'a', ' ', ' ', 'b', 'c', ' '},
         3,
         {' ', ' ', ' ', 'b', 'c', ' '},
         L""},
        {"a blank that moved within a row",
         {'a', ' ', 'x', 'b', 'c', ' '},
         3,
         {' ', 'a', 'x', 'b', 'c', ' '},
         L" ax"},
        {"nothing changed", {'a', ' ', ' ', 'b', 'c', ' '}, 3, {'a', ' ', ' ', 'b', 'c', ' '}, L""},
        {"another size: every row",
         {'a', ' ', 'b', 'c', ' ', ' '},
         2,
         {'a', ' ', ' ', 'b', 'c', ' '},
         L"a\r\nbc"},
    };
    for (const ChangeRow& row : rows) {
        SCOPED_TRACE(row.name);
        wchar_t out[16];
        const std::uint32_t beforeRows = row.before.empty() ? 0 : 2;
        const std::size_t n = view::changedRowsText(
            row.before.empty() ? nullptr : row.before.data(), row.beforeColumns, beforeRows,
            row.cells.data(), 3, 2, view::screenRowText, out, std::size(out));
        EXPECT_EQ(std::wstring(out, n), row.said);
    }
    // Cut short where it does not fit.
    const std::vector<std::uint8_t> cells = {'a', 'b', 'c', 'd', 'e', 'f'};
    wchar_t out[5];
    EXPECT_EQ(std::wstring(out, view::changedRowsText(nullptr, 0, 0, cells.data(), 3, 2,
                                                      view::screenRowText, out, 5)),
              L"abc\r\n");
}

TEST_F(ScreenReader, StoppedTheWindowIsLetGoAndTheProviderIsGone) {
    present(kCells, 4, 3);
    ASSERT_NO_FATAL_FAILURE(connect());
    ITextRangeProvider* whole = document();
    const LONG_PTR sdls = static_cast<LONG_PTR>(GetClassLongPtrW(window_, GCLP_WNDPROC));
    EXPECT_NE(GetWindowLongPtrW(window_, GWLP_WNDPROC), sdls);

    view::stopScreenReading();
    EXPECT_EQ(GetWindowLongPtrW(window_, GWLP_WNDPROC), sdls)
        << "SDL's window procedure, as it was";
    EXPECT_EQ(askForTheProvider(window_), 0) << "nobody answers for the window";
    EXPECT_EQ(view::screenReaderProvider(), nullptr);
    // What a client still holds answers as an element that has gone.
    VARIANT name;
    EXPECT_EQ(provider_->GetPropertyValue(uia::kName, &name), uia::kElementNotAvailable);
    BSTR text = nullptr;
    EXPECT_EQ(whole->GetText(-1, &text), uia::kElementNotAvailable);
    EXPECT_EQ(text, nullptr);
    present(kCells, 4, 3);  // a frame after it: nothing to take it
    whole->Release();
}

}  // namespace
