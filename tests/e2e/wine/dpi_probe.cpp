// dpi_probe: how Windows sees the shown top-level window titled "view": one
// line, "AWARENESS DPI", AWARENESS being the DPI awareness its process made
// it with (unaware, system, per-monitor, per-monitor-v2) and DPI the one it
// is drawn for. Status 1, and nothing written, when there is no such window.
#include <windows.h>

#include <cstdio>

int main() {
    HWND window = FindWindowA(nullptr, "view");
    if (window == nullptr || !IsWindowVisible(window)) {
        return 1;
    }
    const DPI_AWARENESS_CONTEXT context = GetWindowDpiAwarenessContext(window);
    const char* awareness = "unknown";
    if (AreDpiAwarenessContextsEqual(context, DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)) {
        awareness = "per-monitor-v2";
    } else {
        switch (GetAwarenessFromDpiAwarenessContext(context)) {
        case DPI_AWARENESS_UNAWARE:
            awareness = "unaware";
            break;
        case DPI_AWARENESS_SYSTEM_AWARE:
            awareness = "system";
            break;
        case DPI_AWARENESS_PER_MONITOR_AWARE:
            awareness = "per-monitor";
            break;
        default:
            break;
        }
    }
    std::printf("%s %u\n", awareness, GetDpiForWindow(window));
    return 0;
}
