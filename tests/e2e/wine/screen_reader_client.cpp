// A UI Automation client, as a screen reader is one, run under Wine beside
// view.exe by the Wine suite (wine_game_test): it finds view's window and
// says on standard output, one line each, what UI Automation gives it.
//   screen_reader_client read    the window's element: its name, control
//                                type, focus, and its text (the text pattern's
//                                document range), each row on a line of its own
//   screen_reader_client watch   "listening" once its handlers are in, then
//                                each event that comes (a notification, the
//                                text changed: "event: ID") for up to 60
//                                seconds, until the text has changed
// What the system's UI Automation cannot do is said as "unsupported: WHAT
// (HRESULT)" in place of the answer, and the rest goes on (a function Wine
// does not have at all ends it, said as "unsupported: NAME (not implemented
// by LIBRARY)"); the status is 0
// unless the window or the library cannot be found. The functions are looked
// up at run time: mingw-w64's headers do not declare them.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "windows_ui_automation.h"

namespace {

DECLARE_HANDLE(Node);
DECLARE_HANDLE(PatternObject);
DECLARE_HANDLE(TextRange);
DECLARE_HANDLE(EventHandle);

struct Condition {
    int type;  // ConditionType_True: 0
};
struct CacheRequest {
    Condition* view;
    int scope;  // TreeScope
    PROPERTYID* properties;
    int propertyCount;
    PATTERNID* patterns;
    int patternCount;
    int mode;  // AutomationElementMode
};
struct EventArgs {
    int type;
    int eventId;
};
using EventCallback = void(WINAPI*)(EventArgs*, SAFEARRAY*, BSTR);

using NodeFromHandle = HRESULT(WINAPI*)(HWND, Node*);
using GetPropertyValue = HRESULT(WINAPI*)(Node, PROPERTYID, VARIANT*);
using NodeRelease = BOOL(WINAPI*)(Node);
using GetPatternProvider = HRESULT(WINAPI*)(Node, PATTERNID, PatternObject*);
using DocumentRange = HRESULT(WINAPI*)(PatternObject, TextRange*);
using RangeText = HRESULT(WINAPI*)(TextRange, int, BSTR*);
using AddEvent = HRESULT(WINAPI*)(Node, EVENTID, EventCallback, int, PROPERTYID*, int,
                                  CacheRequest*, EventHandle*);

HMODULE library;

template <typename Function>
Function find(const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void say(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
    std::fflush(stdout);
}

std::string utf8(const wchar_t* text, int length) {
    std::string out(static_cast<std::size_t>(length) * 3, '\0');
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(),
                                         static_cast<int>(out.size()), nullptr, nullptr);
    out.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
    return out;
}

void unsupported(const char* what, HRESULT result) {
    say("unsupported: %s (0x%08lx)\n", what, static_cast<unsigned long>(result));
}

void property(Node node, const char* label, PROPERTYID id) {
    const auto get = find<GetPropertyValue>("UiaGetPropertyValue");
    VARIANT value;
    VariantInit(&value);
    const HRESULT result = get != nullptr ? get(node, id, &value) : E_NOTIMPL;
    if (FAILED(result)) {
        unsupported(label, result);
    } else if (value.vt == VT_BSTR) {
        say("%s: %s\n", label,
            utf8(value.bstrVal, static_cast<int>(SysStringLen(value.bstrVal))).c_str());
    } else if (value.vt == VT_I4) {
        say("%s: %ld\n", label, static_cast<long>(value.lVal));
    } else if (value.vt == VT_BOOL) {
        say("%s: %s\n", label, value.boolVal != VARIANT_FALSE ? "true" : "false");
    } else {
        say("%s: (variant type %d)\n", label, value.vt);
    }
    VariantClear(&value);
}

void text(Node node) {
    const auto pattern = find<GetPatternProvider>("UiaGetPatternProvider");
    const auto document = find<DocumentRange>("TextPattern_get_DocumentRange");
    const auto get = find<RangeText>("TextRange_GetText");
    PatternObject textPattern = nullptr;
    HRESULT result =
        pattern != nullptr ? pattern(node, uia::kTextPattern, &textPattern) : E_NOTIMPL;
    if (FAILED(result) || textPattern == nullptr) {
        unsupported("text pattern", FAILED(result) ? result : E_NOINTERFACE);
        return;
    }
    TextRange range = nullptr;
    result = document != nullptr ? document(textPattern, &range) : E_NOTIMPL;
    if (FAILED(result) || range == nullptr) {
        unsupported("document range", FAILED(result) ? result : E_POINTER);
        return;
    }
    BSTR all = nullptr;
    result = get != nullptr ? get(range, -1, &all) : E_NOTIMPL;
    if (FAILED(result) || all == nullptr) {
        unsupported("text", FAILED(result) ? result : E_POINTER);
        return;
    }
    // One "row:" line per row of the text, as it separates them.
    const std::string rows = utf8(all, static_cast<int>(SysStringLen(all)));
    SysFreeString(all);
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = rows.find("\r\n", start);
        say("row: %s\n", rows.substr(start, end - start).c_str());
        if (end == std::string::npos) {
            break;
        }
        start = end + 2;
    }
}

// Wine's library exports each function it does not have as a stub that
// raises this exception when called (and would start Wine's debugger): that
// is said as unsupported, and the client ends, having said the rest.
constexpr DWORD kWineStub = 0x80000100;

LONG CALLBACK onStub(EXCEPTION_POINTERS* pointers) {
    const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
    if (record->ExceptionCode != kWineStub || record->NumberParameters < 2) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    say("unsupported: %s (not implemented by %s)\n",
        reinterpret_cast<const char*>(record->ExceptionInformation[1]),
        reinterpret_cast<const char*>(record->ExceptionInformation[0]));
    ExitProcess(0);
}

HANDLE notified;

void WINAPI onEvent(EventArgs* args, SAFEARRAY*, BSTR) {
    say("event: %d\n", args != nullptr ? args->eventId : 0);
    if (args != nullptr && args->eventId == uia::kTextChangedEvent) {
        SetEvent(notified);
    }
}

void watch(Node node) {
    const auto add = find<AddEvent>("UiaAddEvent");
    Condition all{0};
    CacheRequest request{&all, 1, nullptr, 0, nullptr, 0, 1};
    bool any = false;
    for (const EVENTID id : {uia::kTextChangedEvent, uia::kNotificationEvent}) {
        EventHandle handle = nullptr;
        const HRESULT result =
            add != nullptr ? add(node, id, onEvent, 1, nullptr, 0, &request, &handle) : E_NOTIMPL;
        if (FAILED(result)) {
            unsupported(
                id == uia::kNotificationEvent ? "notification events" : "text-changed events",
                result);
        } else {
            any = true;
        }
    }
    if (any) {
        say("listening\n");
        WaitForSingleObject(notified, 60000);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command != "read" && command != "watch") {
        std::fprintf(stderr, "usage: screen_reader_client read|watch\n");
        return 2;
    }
    // Lines end in "\n", as the suite reads them (not the C runtime's "\r\n").
    _setmode(_fileno(stdout), _O_BINARY);
    AddVectoredExceptionHandler(1, onStub);
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    notified = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HWND window = FindWindowW(L"SDL_app", L"view");
    library = LoadLibraryW(L"uiautomationcore.dll");
    const auto fromHandle =
        library != nullptr ? find<NodeFromHandle>("UiaNodeFromHandle") : nullptr;
    if (window == nullptr || fromHandle == nullptr) {
        std::fprintf(stderr, window == nullptr ? "no window\n" : "no UiaNodeFromHandle\n");
        return 1;
    }
    Node node = nullptr;
    const HRESULT found = fromHandle(window, &node);
    if (FAILED(found) || node == nullptr) {
        unsupported("element of the window", FAILED(found) ? found : E_POINTER);
        return 0;
    }
    if (command == "read") {
        property(node, "name", uia::kName);
        property(node, "control type", uia::kControlType);
        property(node, "keyboard focusable", uia::kIsKeyboardFocusable);
        property(node, "keyboard focus", uia::kHasKeyboardFocus);
        text(node);
    } else {
        watch(node);
    }
    std::fflush(stdout);
    // Ended at once: the library's threads are not waited for.
    ExitProcess(0);
}
