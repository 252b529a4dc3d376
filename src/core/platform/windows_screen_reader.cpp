// The window's grid for Windows' screen readers (NVDA, Narrator), through UI
// Automation: a server-side provider of the window (a document named "view"
// with the text pattern), given to a client that sends the window
// WM_GETOBJECT for UI Automation's root object, which a subclass of SDL's
// window procedure answers. uiautomationcore.dll is loaded, and the provider
// made, at the first such request: a program nobody reads keeps a copy of
// the last frame's cells and nothing else. After a frame that changes the
// grid the changed rows are raised as a notification (Windows 10 1709 and
// later) and the document's text as changed.
//
// UI Automation calls the provider on the window's thread, while SDL pumps
// its messages (SDL_PollEvent, SDL_WaitEventTimeout); Wine's calls it on a
// thread of its own. What both threads read (the cells and their text) is
// behind one lock, never held while UI Automation is called.
#include <windows.h>

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "view/platform.h"
#include "view/screen_text.h"
#include "windows_screen_reader.h"
#include "windows_ui_automation.h"

namespace view {

namespace {

// What the program is called where a client names it: its window's title.
constexpr wchar_t kName[] = L"view";
// Rows are separated as Windows' own edit controls separate lines.
constexpr wchar_t kRowBreak[] = L"\r\n";
constexpr std::size_t kRowBreakLength = 2;
// Notifications of one kind of change: a newer one replaces one not yet said.
constexpr wchar_t kActivity[] = L"view.screen";
// The most bytes a character takes in UTF-8, and so the most a cell's
// does (screen_text.h's own bound is lower).
constexpr std::size_t kMostUtf8Bytes = 4;

bool isBlank(wchar_t c) {
    return c == L' ' || c == L'\r' || c == L'\n';
}

// The functions of uiautomationcore.dll that the provider calls, looked up
// once, at the first request: those marked may be missing (older systems,
// Wine), the others are in every version that has the library.
struct Automation {
    uia::ReturnRawElementProvider returnProvider = nullptr;
    uia::HostProviderFromHwnd hostProvider = nullptr;
    uia::RaiseAutomationEvent raiseEvent = nullptr;
    uia::RaiseNotificationEvent raiseNotification = nullptr;   // may be missing
    uia::DisconnectProvider disconnect = nullptr;              // may be missing
    uia::ClientsAreListening clientsListening = nullptr;       // may be missing
    uia::GetReservedNotSupportedValue notSupported = nullptr;  // may be missing
};

template <typename Function>
Function lookUp(HMODULE library, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

constexpr std::size_t kNoRow = static_cast<std::size_t>(-1);

// Row `row` of a grid as UTF-16, through `text`'s UTF-8: how many units
// it takes of `out` (which holds a row: columns * kMostUtf8Bytes), or
// kNoRow when there is no memory to convert it in.
std::size_t rowUtf16(RowText text, const std::uint8_t* cells, std::uint32_t columns,
                     std::uint32_t row, wchar_t* out, std::size_t capacity) {
    const std::size_t size = static_cast<std::size_t>(columns) * kMostUtf8Bytes;
    if (size == 0) {
        return 0;
    }
    auto* utf8 = static_cast<char*>(std::malloc(size));
    if (utf8 == nullptr) {
        return kNoRow;
    }
    const std::size_t bytes = text(cells, columns, row, utf8, size);
    const int units =
        bytes > 0
            ? MultiByteToWideChar(CP_UTF8, 0, utf8, static_cast<int>(bytes), out,
                                  static_cast<int>(capacity < 0x7fffffff ? capacity : 0x7fffffff))
            : 0;
    std::free(utf8);
    return units > 0 ? static_cast<std::size_t>(units) : 0;
}

// The grid as the last frame showed it, and its text, made when a client
// first reads it after a change.
class ScreenText {
public:
    ScreenText() {
        InitializeSRWLock(&lock_);
    }

    void setRowText(RowText rowText) {
        rowText_ = rowText;
    }

    // Takes a frame's cells. Returns false when they are those already held
    // (or cannot be held); otherwise, when `changed` is given, it receives
    // the rows that changed as changedRowsText says them (null when none of
    // them says anything or there was no frame before), a block for
    // std::free.
    bool take(const std::uint8_t* cells, std::uint32_t columns, std::uint32_t rows,
              wchar_t** changed) {
        const std::size_t count = static_cast<std::size_t>(columns) * rows;
        AcquireSRWLockExclusive(&lock_);
        const bool same = known_ && columns == columns_ && rows == rows_ &&
                          (count == 0 || std::memcmp(cells, cells_, count) == 0);
        if (same) {
            ReleaseSRWLockExclusive(&lock_);
            return false;
        }
        if (changed != nullptr) {
            *changed = known_ ? changedRows(cells, columns, rows) : nullptr;
        }
        if (count > cellsCapacity_) {
            void* grown = std::realloc(cells_, count);
            if (grown == nullptr) {
                known_ = false;
                textCurrent_ = false;
                ReleaseSRWLockExclusive(&lock_);
                return true;
            }
            cells_ = static_cast<std::uint8_t*>(grown);
            cellsCapacity_ = count;
        }
        if (count > 0) {
            std::memcpy(cells_, cells, count);
        }
        columns_ = columns;
        rows_ = rows;
        known_ = true;
        textCurrent_ = false;
        ReleaseSRWLockExclusive(&lock_);
        return true;
    }

    // Calls `read(text, length)` with the grid's text, rows separated by
    // "\r\n" (empty before the first frame, or when there is no memory for
    // it), under the lock: `read` must not call UI Automation.
    template <typename Read>
    auto read(Read read) {
        AcquireSRWLockExclusive(&lock_);
        if (!textCurrent_) {
            makeText();
        }
        auto result = read(static_cast<const wchar_t*>(text_), textLength_);
        ReleaseSRWLockExclusive(&lock_);
        return result;
    }

    void release() {
        AcquireSRWLockExclusive(&lock_);
        std::free(cells_);
        std::free(text_);
        cells_ = nullptr;
        text_ = nullptr;
        cellsCapacity_ = textCapacity_ = textLength_ = 0;
        columns_ = rows_ = 0;
        known_ = textCurrent_ = false;
        ReleaseSRWLockExclusive(&lock_);
    }

private:
    // UTF-16 takes no more units than UTF-8 takes bytes.
    static std::size_t textCapacity(std::uint32_t columns, std::uint32_t rows) {
        return static_cast<std::size_t>(columns) * kMostUtf8Bytes * rows +
               (rows > 0 ? (rows - 1) * kRowBreakLength : 0);
    }

    wchar_t* changedRows(const std::uint8_t* cells, std::uint32_t columns,
                         std::uint32_t rows) const {
        const std::size_t capacity = textCapacity(columns, rows);
        auto* said = static_cast<wchar_t*>(std::malloc((capacity + 1) * sizeof(wchar_t)));
        if (said == nullptr) {
            return nullptr;
        }
        const std::size_t length = changedRowsText(cells_, columns_, rows_, cells, columns, rows,
                                                   rowText_, said, capacity);
        if (length == 0) {
            std::free(said);
            return nullptr;
        }
        said[length] = L'\0';
        return said;
    }

    void makeText() {
        textLength_ = 0;
        textCurrent_ = true;
        if (!known_) {
            return;
        }
        const std::size_t capacity = textCapacity(columns_, rows_);
        if (capacity + 1 > textCapacity_) {
            void* grown = std::realloc(text_, (capacity + 1) * sizeof(wchar_t));
            if (grown == nullptr) {
                textCurrent_ = false;  // tried again at the next read
                return;
            }
            text_ = static_cast<wchar_t*>(grown);
            textCapacity_ = capacity + 1;
        }
        for (std::uint32_t row = 0; row < rows_; ++row) {
            if (row > 0) {
                std::memcpy(text_ + textLength_, kRowBreak, kRowBreakLength * sizeof(wchar_t));
                textLength_ += kRowBreakLength;
            }
            const std::size_t written = rowUtf16(rowText_, cells_, columns_, row,
                                                 text_ + textLength_, capacity - textLength_);
            if (written == kNoRow) {
                textLength_ = 0;
                textCurrent_ = false;  // tried again at the next read
                return;
            }
            textLength_ += written;
        }
        text_[textLength_] = L'\0';
    }

    SRWLOCK lock_;
    RowText rowText_ = nullptr;
    std::uint8_t* cells_ = nullptr;
    std::size_t cellsCapacity_ = 0;
    std::uint32_t columns_ = 0;
    std::uint32_t rows_ = 0;
    bool known_ = false;  // cells_ holds the last frame's
    wchar_t* text_ = nullptr;
    std::size_t textCapacity_ = 0;
    std::size_t textLength_ = 0;
    bool textCurrent_ = false;  // text_ is made from cells_
};

ScreenText screenText;
Automation automation;

// Where a unit of text begins (and where the text ends): `unit` is one the
// ranges move by (characters, words, rows, the whole text). "\r\n" is one
// character, and a row's break belongs to the row it ends.
bool isBoundary(uia::TextUnit unit, const wchar_t* text, std::size_t length, std::size_t at) {
    if (at == 0 || at >= length) {
        return true;
    }
    if (text[at - 1] == L'\r' && text[at] == L'\n') {
        return false;
    }
    const bool rowStart = text[at - 1] == L'\n';
    switch (unit) {
        case uia::TextUnit_Character:
            return true;
        case uia::TextUnit_Word:
            return rowStart || (!isBlank(text[at]) && isBlank(text[at - 1]));
        case uia::TextUnit_Line:
            return rowStart;
        default:
            return false;
    }
}

// A unit not kept (a format run, a paragraph, a page) is taken as the next
// larger one that is, as UI Automation asks. A row is both a line and a
// paragraph.
uia::TextUnit keptUnit(uia::TextUnit unit) {
    switch (unit) {
        case uia::TextUnit_Character:
            return uia::TextUnit_Character;
        case uia::TextUnit_Format:
        case uia::TextUnit_Word:
            return uia::TextUnit_Word;
        case uia::TextUnit_Line:
        case uia::TextUnit_Paragraph:
            return uia::TextUnit_Line;
        default:
            return uia::TextUnit_Document;
    }
}

std::size_t nextBoundary(uia::TextUnit unit, const wchar_t* text, std::size_t length,
                         std::size_t at) {
    do {
        ++at;
    } while (at < length && !isBoundary(unit, text, length, at));
    return at < length ? at : length;
}

std::size_t previousBoundary(uia::TextUnit unit, const wchar_t* text, std::size_t length,
                             std::size_t at) {
    do {
        --at;
    } while (at > 0 && !isBoundary(unit, text, length, at));
    return at;
}

// The start of a call that answers through `result`: nothing answered
// yet, and nothing but `state` when it is a failure (the element has gone).
template <typename Answer>
HRESULT answer(Answer* result, HRESULT state) {
    if (result == nullptr) {
        return E_INVALIDARG;
    }
    *result = Answer{};
    return state;
}

HRESULT emptyArray(VARTYPE type, SAFEARRAY** result) {
    if (result == nullptr) {
        return E_INVALIDARG;
    }
    *result = SafeArrayCreateVector(type, 0, 0);
    return *result != nullptr ? S_OK : E_OUTOFMEMORY;
}

// The count of references to an object made here, one at first (its
// maker's); the last release deletes the object.
class References {
public:
    ULONG add() {
        return static_cast<ULONG>(InterlockedIncrement(&count_));
    }
    template <typename Object>
    ULONG release(Object* object) {
        const LONG left = InterlockedDecrement(&count_);
        if (left == 0) {
            delete object;
        }
        return static_cast<ULONG>(left);
    }

private:
    LONG count_ = 1;
};

class ScreenProvider;

// {6B1D3A52-0F0B-4C29-9E64-7A4C2A1F9E31}: how a range knows another of its
// own kind among the ranges a client hands it (never given out otherwise).
constexpr IID kScreenRange = {
    0x6b1d3a52, 0x0f0b, 0x4c29, {0x9e, 0x64, 0x7a, 0x4c, 0x2a, 0x1f, 0x9e, 0x31}};

// A span [start, end) of the document's text, in UTF-16 units. The text is
// the grid's as it is now: a frame may change it under a range, whose ends
// are then taken at most at its end.
class ScreenRange final : public uia::ITextRangeProvider {
public:
    ScreenRange(ScreenProvider* provider, std::size_t start, std::size_t end);
    ScreenRange(const ScreenRange&) = delete;
    ScreenRange& operator=(const ScreenRange&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, uia::kITextRangeProvider) ||
            IsEqualIID(iid, kScreenRange)) {
            *object = static_cast<uia::ITextRangeProvider*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override {
        return references_.add();
    }
    ULONG STDMETHODCALLTYPE Release() override {
        return references_.release(this);
    }

    HRESULT STDMETHODCALLTYPE Clone(ITextRangeProvider** result) override;
    HRESULT STDMETHODCALLTYPE Compare(ITextRangeProvider* range, BOOL* result) override;
    HRESULT STDMETHODCALLTYPE CompareEndpoints(uia::TextPatternRangeEndpoint endpoint,
                                               ITextRangeProvider* target,
                                               uia::TextPatternRangeEndpoint targetEndpoint,
                                               int* result) override;
    HRESULT STDMETHODCALLTYPE ExpandToEnclosingUnit(uia::TextUnit unit) override;
    HRESULT STDMETHODCALLTYPE FindAttribute(TEXTATTRIBUTEID, VARIANT, BOOL,
                                            ITextRangeProvider** result) override {
        // No attribute is kept: no span has one.
        if (result == nullptr) {
            return E_INVALIDARG;
        }
        *result = nullptr;
        return usable();
    }
    HRESULT STDMETHODCALLTYPE FindText(BSTR text, BOOL backward, BOOL ignoreCase,
                                       ITextRangeProvider** result) override;
    HRESULT STDMETHODCALLTYPE GetAttributeValue(TEXTATTRIBUTEID attribute,
                                                VARIANT* result) override;
    HRESULT STDMETHODCALLTYPE GetBoundingRectangles(SAFEARRAY** result) override {
        // Not kept: a reader then follows the text, not a place on screen.
        const HRESULT state = usable();
        return FAILED(state) ? state : emptyArray(VT_R8, result);
    }
    HRESULT STDMETHODCALLTYPE GetEnclosingElement(IRawElementProviderSimple** result) override;
    HRESULT STDMETHODCALLTYPE GetText(int maxLength, BSTR* result) override;
    HRESULT STDMETHODCALLTYPE Move(uia::TextUnit unit, int count, int* result) override;
    HRESULT STDMETHODCALLTYPE MoveEndpointByUnit(uia::TextPatternRangeEndpoint endpoint,
                                                 uia::TextUnit unit, int count,
                                                 int* result) override;
    HRESULT STDMETHODCALLTYPE
    MoveEndpointByRange(uia::TextPatternRangeEndpoint endpoint, ITextRangeProvider* target,
                        uia::TextPatternRangeEndpoint targetEndpoint) override;
    // The text cannot be selected (SupportedTextSelection_None).
    HRESULT STDMETHODCALLTYPE Select() override {
        return selection();
    }
    HRESULT STDMETHODCALLTYPE AddToSelection() override {
        return selection();
    }
    HRESULT STDMETHODCALLTYPE RemoveFromSelection() override {
        return selection();
    }
    HRESULT STDMETHODCALLTYPE ScrollIntoView(BOOL) override {
        // The whole grid is always on screen.
        return usable();
    }
    HRESULT STDMETHODCALLTYPE GetChildren(SAFEARRAY** result) override {
        const HRESULT state = usable();
        return FAILED(state) ? state : emptyArray(VT_UNKNOWN, result);
    }

private:
    friend class References;  // deletes it
    ~ScreenRange();
    HRESULT usable() const;
    HRESULT selection() const {
        const HRESULT state = usable();
        return FAILED(state) ? state : uia::kInvalidOperation;
    }
    // The range among the client's that is one of ours, or null.
    static ScreenRange* ours(ITextRangeProvider* range) {
        void* object = nullptr;
        if (range == nullptr || FAILED(range->QueryInterface(kScreenRange, &object))) {
            return nullptr;
        }
        auto* mine = static_cast<ScreenRange*>(static_cast<uia::ITextRangeProvider*>(object));
        mine->Release();  // the caller holds it
        return mine;
    }
    void clamp(std::size_t length) {
        start_ = start_ < length ? start_ : length;
        end_ = end_ < length ? end_ : length;
        end_ = end_ > start_ ? end_ : start_;
    }
    void setEndpoint(uia::TextPatternRangeEndpoint endpoint, std::size_t at) {
        // An end moved past the other one takes it along.
        if (endpoint == uia::TextPatternRangeEndpoint_Start) {
            start_ = at;
            end_ = end_ > at ? end_ : at;
        } else {
            end_ = at;
            start_ = start_ < at ? start_ : at;
        }
    }

    References references_;
    ScreenProvider* provider_;
    std::size_t start_;
    std::size_t end_;
};

// The window's element: its name, its kind, its focus, and its text.
class ScreenProvider final : public IRawElementProviderSimple, public uia::ITextProvider {
public:
    explicit ScreenProvider(HWND window) : window_(window) {}
    ScreenProvider(const ScreenProvider&) = delete;
    ScreenProvider& operator=(const ScreenProvider&) = delete;

    // From here on every call fails as for an element that has gone: the
    // window is going, and the text with it.
    void disconnect() {
        InterlockedExchange(&connected_, 0);
    }
    HRESULT usable() const {
        return connected_ != 0 ? S_OK : uia::kElementNotAvailable;
    }
    IRawElementProviderSimple* element() {
        return this;
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, uia::kIRawElementProviderSimple)) {
            *object = static_cast<IRawElementProviderSimple*>(this);
        } else if (IsEqualIID(iid, uia::kITextProvider)) {
            *object = static_cast<uia::ITextProvider*>(this);
        } else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override {
        return references_.add();
    }
    ULONG STDMETHODCALLTYPE Release() override {
        return references_.release(this);
    }

    // IRawElementProviderSimple
    HRESULT STDMETHODCALLTYPE get_ProviderOptions(ProviderOptions* result) override {
        if (result == nullptr) {
            return E_INVALIDARG;
        }
        *result = ProviderOptions_ServerSideProvider;
        return usable();
    }
    HRESULT STDMETHODCALLTYPE GetPatternProvider(PATTERNID pattern, IUnknown** result) override {
        if (const HRESULT state = answer(result, usable()); FAILED(state)) {
            return state;
        }
        if (pattern == uia::kTextPattern) {
            *result = static_cast<uia::ITextProvider*>(this);
            AddRef();
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPropertyValue(PROPERTYID property, VARIANT* result) override {
        if (result == nullptr) {
            return E_INVALIDARG;
        }
        VariantInit(result);
        if (FAILED(usable())) {
            return usable();
        }
        switch (property) {
            case uia::kName:
                result->bstrVal = SysAllocString(kName);
                if (result->bstrVal == nullptr) {
                    return E_OUTOFMEMORY;
                }
                result->vt = VT_BSTR;
                break;
            case uia::kControlType:
                result->vt = VT_I4;
                result->lVal = uia::kDocumentControl;
                break;
            case uia::kIsKeyboardFocusable:
                result->vt = VT_BOOL;
                result->boolVal = VARIANT_TRUE;
                break;
            case uia::kHasKeyboardFocus:
                result->vt = VT_BOOL;
                result->boolVal = hasFocus() ? VARIANT_TRUE : VARIANT_FALSE;
                break;
            default:
                break;  // VT_EMPTY: UI Automation answers from the window
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE
    get_HostRawElementProvider(IRawElementProviderSimple** result) override;

    // ITextProvider
    HRESULT STDMETHODCALLTYPE GetSelection(SAFEARRAY** result) override {
        // Nothing can be selected, and no caret moves over the text.
        return FAILED(usable()) ? usable() : emptyArray(VT_UNKNOWN, result);
    }
    HRESULT STDMETHODCALLTYPE GetVisibleRanges(SAFEARRAY** result) override;
    HRESULT STDMETHODCALLTYPE RangeFromChild(IRawElementProviderSimple*,
                                             uia::ITextRangeProvider** result) override {
        // The document has no children.
        if (result != nullptr) {
            *result = nullptr;
        }
        return FAILED(usable()) ? usable() : E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE RangeFromPoint(uia::UiaPoint,
                                             uia::ITextRangeProvider** result) override {
        // Places on screen are not kept (GetBoundingRectangles): the start.
        return makeRange(0, 0, result);
    }
    HRESULT STDMETHODCALLTYPE get_DocumentRange(uia::ITextRangeProvider** result) override {
        const std::size_t length = screenText.read([](const wchar_t*, std::size_t n) { return n; });
        return makeRange(0, length, result);
    }
    HRESULT STDMETHODCALLTYPE
    get_SupportedTextSelection(uia::SupportedTextSelection* result) override {
        if (result == nullptr) {
            return E_INVALIDARG;
        }
        *result = uia::SupportedTextSelection_None;
        return usable();
    }

    HRESULT makeRange(std::size_t start, std::size_t end, uia::ITextRangeProvider** result) {
        if (const HRESULT state = answer(result, usable()); FAILED(state)) {
            return state;
        }
        *result = new (std::nothrow) ScreenRange(this, start, end);
        return *result != nullptr ? S_OK : E_OUTOFMEMORY;
    }

private:
    friend class References;  // deletes it
    ~ScreenProvider() = default;

    // Whether the window has the keyboard focus of its thread, asked from
    // whichever thread UI Automation calls on.
    bool hasFocus() const {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        return GetGUIThreadInfo(GetWindowThreadProcessId(window_, nullptr), &info) != 0 &&
               info.hwndFocus == window_;
    }

    References references_;
    LONG connected_ = 1;
    HWND window_;
};

HRESULT ScreenProvider::GetVisibleRanges(SAFEARRAY** result) {
    // The logical-size presentation shows the whole grid.
    if (result == nullptr) {
        return E_INVALIDARG;
    }
    *result = nullptr;
    uia::ITextRangeProvider* whole = nullptr;
    if (const HRESULT made = get_DocumentRange(&whole); FAILED(made)) {
        return made;
    }
    SAFEARRAY* ranges = SafeArrayCreateVector(VT_UNKNOWN, 0, 1);
    LONG index = 0;
    const HRESULT put =
        ranges != nullptr ? SafeArrayPutElement(ranges, &index, whole) : E_OUTOFMEMORY;
    whole->Release();
    if (FAILED(put)) {
        if (ranges != nullptr) {
            SafeArrayDestroy(ranges);
        }
        return put;
    }
    *result = ranges;
    return S_OK;
}

HRESULT ScreenProvider::get_HostRawElementProvider(IRawElementProviderSimple** result) {
    if (const HRESULT state = answer(result, usable()); FAILED(state)) {
        return state;
    }
    return automation.hostProvider(window_, result);
}

ScreenRange::ScreenRange(ScreenProvider* provider, std::size_t start, std::size_t end)
    : provider_(provider), start_(start), end_(end) {
    provider_->AddRef();
}

ScreenRange::~ScreenRange() {
    provider_->Release();
}

HRESULT ScreenRange::usable() const {
    return provider_->usable();
}

HRESULT ScreenRange::Clone(ITextRangeProvider** result) {
    return provider_->makeRange(start_, end_, result);
}

HRESULT ScreenRange::Compare(ITextRangeProvider* range, BOOL* result) {
    if (result == nullptr) {
        return E_INVALIDARG;
    }
    const ScreenRange* other = ours(range);
    *result = other != nullptr && other->provider_ == provider_ && other->start_ == start_ &&
              other->end_ == end_;
    return usable();
}

HRESULT ScreenRange::CompareEndpoints(uia::TextPatternRangeEndpoint endpoint,
                                      ITextRangeProvider* target,
                                      uia::TextPatternRangeEndpoint targetEndpoint, int* result) {
    const ScreenRange* other = ours(target);
    if (result == nullptr || other == nullptr) {
        return E_INVALIDARG;
    }
    const std::size_t mine = endpoint == uia::TextPatternRangeEndpoint_Start ? start_ : end_;
    const std::size_t theirs =
        targetEndpoint == uia::TextPatternRangeEndpoint_Start ? other->start_ : other->end_;
    *result = mine < theirs ? -1 : mine > theirs ? 1 : 0;
    return usable();
}

HRESULT ScreenRange::ExpandToEnclosingUnit(uia::TextUnit unit) {
    if (FAILED(usable())) {
        return usable();
    }
    const uia::TextUnit kept = keptUnit(unit);
    screenText.read([&](const wchar_t* text, std::size_t length) {
        clamp(length);
        std::size_t start = start_;
        if (!isBoundary(kept, text, length, start) || (start == length && start > 0)) {
            // The unit the start is in; at the end, the last one.
            start = previousBoundary(kept, text, length, start);
        }
        start_ = start;
        end_ = start < length ? nextBoundary(kept, text, length, start) : start;
        return 0;
    });
    return S_OK;
}

HRESULT ScreenRange::FindText(BSTR wanted, BOOL backward, BOOL ignoreCase,
                              ITextRangeProvider** result) {
    if (result == nullptr) {
        return E_INVALIDARG;
    }
    *result = nullptr;
    const std::size_t size = wanted != nullptr ? SysStringLen(wanted) : 0;
    if (size == 0) {
        return E_INVALIDARG;
    }
    if (FAILED(usable())) {
        return usable();
    }
    std::size_t found = 0;
    const bool any = screenText.read([&](const wchar_t* text, std::size_t length) {
        clamp(length);
        if (end_ - start_ < size) {
            return false;
        }
        const std::size_t last = end_ - size;
        for (std::size_t step = 0; step <= last - start_; ++step) {
            const std::size_t at = backward ? last - step : start_ + step;
            if (CompareStringOrdinal(text + at, static_cast<int>(size), wanted,
                                     static_cast<int>(size),
                                     ignoreCase ? TRUE : FALSE) == CSTR_EQUAL) {
                found = at;
                return true;
            }
        }
        return false;
    });
    return any ? provider_->makeRange(found, found + size, result) : S_OK;
}

HRESULT ScreenRange::GetAttributeValue(TEXTATTRIBUTEID, VARIANT* result) {
    if (result == nullptr) {
        return E_INVALIDARG;
    }
    VariantInit(result);
    if (FAILED(usable())) {
        return usable();
    }
    // No attribute is kept: each is the value UI Automation reserves for
    // "not supported".
    IUnknown* notSupported = nullptr;
    if (automation.notSupported != nullptr && SUCCEEDED(automation.notSupported(&notSupported))) {
        result->vt = VT_UNKNOWN;
        result->punkVal = notSupported;
    }
    return S_OK;
}

HRESULT ScreenRange::GetEnclosingElement(IRawElementProviderSimple** result) {
    if (const HRESULT state = answer(result, usable()); FAILED(state)) {
        return state;
    }
    *result = provider_->element();
    (*result)->AddRef();
    return S_OK;
}

HRESULT ScreenRange::GetText(int maxLength, BSTR* result) {
    if (result == nullptr || maxLength < -1) {
        return E_INVALIDARG;
    }
    *result = nullptr;
    if (FAILED(usable())) {
        return usable();
    }
    *result = screenText.read([&](const wchar_t* text, std::size_t length) {
        clamp(length);
        std::size_t size = end_ - start_;
        if (maxLength >= 0 && size > static_cast<std::size_t>(maxLength)) {
            size = static_cast<std::size_t>(maxLength);
        }
        return SysAllocStringLen(size > 0 ? text + start_ : L"", static_cast<UINT>(size));
    });
    return *result != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT ScreenRange::Move(uia::TextUnit unit, int count, int* result) {
    if (const HRESULT state = answer(result, usable()); FAILED(state)) {
        return state;
    }
    const uia::TextUnit kept = keptUnit(unit);
    screenText.read([&](const wchar_t* text, std::size_t length) {
        clamp(length);
        // A range that holds text moves to the start of a unit and then
        // holds that unit; an empty one (a place) stays empty, and may move
        // to the very end.
        const bool place = start_ == end_;
        std::size_t at = start_;
        int moved = 0;
        for (; moved < count; ++moved) {
            const std::size_t next = at < length ? nextBoundary(kept, text, length, at) : length;
            if (next == at || (!place && next == length)) {
                break;
            }
            at = next;
        }
        for (; moved > count && at > 0; --moved) {
            at = previousBoundary(kept, text, length, at);
        }
        start_ = at;
        end_ = place || at == length ? at : nextBoundary(kept, text, length, at);
        *result = moved;
        return 0;
    });
    return S_OK;
}

HRESULT ScreenRange::MoveEndpointByUnit(uia::TextPatternRangeEndpoint endpoint, uia::TextUnit unit,
                                        int count, int* result) {
    if (const HRESULT state = answer(result, usable()); FAILED(state)) {
        return state;
    }
    const uia::TextUnit kept = keptUnit(unit);
    screenText.read([&](const wchar_t* text, std::size_t length) {
        clamp(length);
        std::size_t at = endpoint == uia::TextPatternRangeEndpoint_Start ? start_ : end_;
        int moved = 0;
        for (; moved < count && at < length; ++moved) {
            at = nextBoundary(kept, text, length, at);
        }
        for (; moved > count && at > 0; --moved) {
            at = previousBoundary(kept, text, length, at);
        }
        setEndpoint(endpoint, at);
        *result = moved;
        return 0;
    });
    return S_OK;
}

HRESULT ScreenRange::MoveEndpointByRange(uia::TextPatternRangeEndpoint endpoint,
                                         ITextRangeProvider* target,
                                         uia::TextPatternRangeEndpoint targetEndpoint) {
    const ScreenRange* other = ours(target);
    if (other == nullptr) {
        return E_INVALIDARG;
    }
    if (FAILED(usable())) {
        return usable();
    }
    setEndpoint(endpoint, targetEndpoint == uia::TextPatternRangeEndpoint_Start ? other->start_
                                                                                : other->end_);
    return S_OK;
}

// The window being read, and what was made for it. Used on the window's
// thread alone.
struct Reading {
    HWND window = nullptr;
    WNDPROC previous = nullptr;  // SDL's window procedure
    bool libraryTried = false;
    bool libraryLoaded = false;
    ScreenProvider* provider = nullptr;  // from the first request on
};

Reading reading;

// The library and its functions, at the first request. It stays loaded
// until the process ends: UI Automation keeps threads of its own (Wine's
// does, for one), which an unloaded library would leave running nowhere.
bool loadAutomation() {
    if (!reading.libraryTried) {
        reading.libraryTried = true;
        // Only the system's own copy, never one beside the program.
        HMODULE library =
            LoadLibraryExW(L"uiautomationcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (library == nullptr) {
            return false;
        }
        Automation found;
        found.returnProvider =
            lookUp<uia::ReturnRawElementProvider>(library, "UiaReturnRawElementProvider");
        found.hostProvider = lookUp<uia::HostProviderFromHwnd>(library, "UiaHostProviderFromHwnd");
        found.raiseEvent = lookUp<uia::RaiseAutomationEvent>(library, "UiaRaiseAutomationEvent");
        found.raiseNotification =
            lookUp<uia::RaiseNotificationEvent>(library, "UiaRaiseNotificationEvent");
        found.disconnect = lookUp<uia::DisconnectProvider>(library, "UiaDisconnectProvider");
        found.clientsListening =
            lookUp<uia::ClientsAreListening>(library, "UiaClientsAreListening");
        found.notSupported =
            lookUp<uia::GetReservedNotSupportedValue>(library, "UiaGetReservedNotSupportedValue");
        if (found.returnProvider == nullptr || found.hostProvider == nullptr ||
            found.raiseEvent == nullptr) {
            FreeLibrary(library);
            return false;
        }
        automation = found;
        reading.libraryLoaded = true;
    }
    return reading.libraryLoaded;
}

bool listening() {
    return reading.provider != nullptr &&
           (automation.clientsListening == nullptr || automation.clientsListening() != FALSE);
}

LRESULT CALLBACK readWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const WNDPROC previous = reading.previous;
    switch (message) {
        case WM_GETOBJECT:
            // The object's id is 32 bits, however wide the parameter.
            if (static_cast<LONG>(lParam) == uia::kRootObjectId && loadAutomation()) {
                if (reading.provider == nullptr) {
                    reading.provider = new (std::nothrow) ScreenProvider(window);
                }
                if (reading.provider != nullptr) {
                    // As the id it is (a 64-bit client's is sign-extended, a
                    // 32-bit one's not), which is what the library compares.
                    return automation.returnProvider(
                        window, wParam, static_cast<LPARAM>(uia::kRootObjectId), reading.provider);
                }
            }
            break;
        case WM_SETFOCUS:
            if (listening()) {
                automation.raiseEvent(reading.provider, uia::kFocusChangedEvent);
            }
            break;
        case WM_DESTROY:
            // Destroyed while read (stopScreenReading comes first otherwise).
            stopScreenReading();
            break;
        default:
            break;
    }
    return CallWindowProcW(previous, window, message, wParam, lParam);
}

}  // namespace

std::size_t changedRowsText(const std::uint8_t* before, std::uint32_t beforeColumns,
                            std::uint32_t beforeRows, const std::uint8_t* cells,
                            std::uint32_t columns, std::uint32_t rows, RowText text, wchar_t* out,
                            std::size_t capacity) {
    const bool sameSize = before != nullptr && beforeColumns == columns && beforeRows == rows;
    const std::size_t rowSize = static_cast<std::size_t>(columns) * kMostUtf8Bytes;
    auto* row16 = static_cast<wchar_t*>(std::malloc((rowSize > 0 ? rowSize : 1) * sizeof(wchar_t)));
    if (row16 == nullptr) {
        return 0;
    }
    std::size_t written = 0;
    for (std::uint32_t row = 0; row < rows; ++row) {
        const std::size_t start = static_cast<std::size_t>(row) * columns;
        if (sameSize && std::memcmp(cells + start, before + start, columns) == 0) {
            continue;
        }
        std::size_t shown = rowUtf16(text, cells, columns, row, row16, rowSize);
        if (shown == kNoRow) {
            break;
        }
        while (shown > 0 && row16[shown - 1] == L' ') {
            --shown;
        }
        if (shown == 0) {
            continue;
        }
        if (written > 0) {
            for (std::size_t i = 0; i < kRowBreakLength && written < capacity; ++i) {
                out[written++] = kRowBreak[i];
            }
        }
        for (std::size_t i = 0; i < shown && written < capacity; ++i) {
            out[written++] = row16[i];
        }
    }
    std::free(row16);
    return written;
}

IRawElementProviderSimple* screenReaderProvider() {
    if (reading.provider == nullptr) {
        return nullptr;
    }
    reading.provider->AddRef();
    return reading.provider->element();
}

void startScreenReading(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (reading.window != nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
        info.subsystem != SDL_SYSWM_WINDOWS || info.info.win.window == nullptr) {
        return;
    }
    screenText.setRowText(screenRowText);
    HWND hwnd = info.info.win.window;
    reading.previous = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hwnd, GWLP_WNDPROC));
    if (reading.previous == nullptr ||
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&readWindow)) == 0) {
        reading.previous = nullptr;
        return;
    }
    reading.window = hwnd;
}

void stopScreenReading() {
    HWND window = reading.window;
    if (window == nullptr) {
        return;
    }
    reading.window = nullptr;
    // SDL's procedure back, unless another has been put over this one since.
    if (GetWindowLongPtrW(window, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&readWindow)) {
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(reading.previous));
    }
    if (ScreenProvider* provider = reading.provider) {
        reading.provider = nullptr;
        // UI Automation lets go of the window's provider, and its clients of
        // every object they hold of it.
        automation.returnProvider(window, 0, 0, nullptr);
        if (automation.disconnect != nullptr) {
            automation.disconnect(provider->element());
        }
        provider->disconnect();
        provider->Release();
    }
    screenText.release();
}

void framePresented(const std::uint8_t* cells, std::uint32_t columns, std::uint32_t rows) {
    if (reading.window == nullptr) {
        return;
    }
    const bool heard = listening();
    wchar_t* changed = nullptr;
    if (!screenText.take(cells, columns, rows, heard ? &changed : nullptr) || !heard) {
        return;
    }
    if (changed != nullptr && automation.raiseNotification != nullptr) {
        BSTR said = SysAllocString(changed);
        BSTR activity = SysAllocString(kActivity);
        if (said != nullptr && activity != nullptr) {
            // Said once the reader has said what it is saying (not
            // important), and of several waiting, only the newest: a player
            // who presses keys faster than they are said hears the grid as
            // it is now.
            automation.raiseNotification(reading.provider->element(),
                                         uia::NotificationKind_ActionCompleted,
                                         uia::NotificationProcessing_MostRecent, said, activity);
        }
        SysFreeString(said);
        SysFreeString(activity);
    }
    std::free(changed);
    automation.raiseEvent(reading.provider->element(), uia::kTextChangedEvent);
}

// Windows' screen readers ask the window itself (WM_GETOBJECT), and the
// window procedure follows its focus (WM_SETFOCUS): no bus to watch.
void windowEventSeen(const SDL_Event&) {}

void stopScreenReader() {}

}  // namespace view
