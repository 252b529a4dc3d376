#include <SDL.h>

#include "view/assets.h"
#include "view/lifecycle.h"
#include "view/platform.h"
#include "view/program.h"

namespace view {

TextDisplay processDisplay;

namespace {

constexpr Uint32 kSubsystems = SDL_INIT_VIDEO | SDL_INIT_EVENTS;
constexpr int kStartWidth = kStartColumns * 8 + 2;
constexpr int kStartHeight = kStartRows * 16 + 2;
static_assert(kStartWidth == 170 && kStartHeight == 114);

// Window, renderer, atlas texture and cells. Each failure undoes the steps
// before it, newest first.
Status openDisplay() {
    // Nearest-pixel sampling for the atlas texture when the canvas is scaled.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    // Without this, SDL_PollEvent leaves a marker behind that makes the next
    // poll report an empty queue once, so a key that came while the script
    // was busy would wait for a frame instead of returning at once.
    SDL_SetHint(SDL_HINT_POLL_SENTINEL, "0");

    const Uint32 flags =
        SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE | rendererWindowFlags() | highDpiWindowFlags();
    // The canvas keeps its size; the window may be a whole multiple of it,
    // and a unit or two larger where the system's scale is fractional.
    const int scale = windowScale();
    int windowWidth = kStartWidth * scale;
    int windowHeight = kStartHeight * scale;
    fitWindowSize(nullptr, &windowWidth, &windowHeight);
    SDL_Window* window = SDL_CreateWindow("view", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          windowWidth, windowHeight, flags);
    if (window == nullptr) {
        return fail(HostError::SdlError);
    }
    SDL_Renderer* renderer =
        SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (renderer == nullptr) {
        SDL_DestroyWindow(window);
        return fail(HostError::SdlError);
    }
    if (SDL_RenderSetLogicalSize(renderer, kStartWidth, kStartHeight) < 0) {
        SDL_DestroyRenderer(renderer);
        SDL_DestroyWindow(window);
        return fail(HostError::SdlError);
    }
    // The loader closes the stream, and fails on a stream that could not be made.
    SDL_Surface* surface = SDL_LoadBMP_RW(SDL_RWFromConstMem(atlasImage, static_cast<int>(atlasImageSize)), 1);
    if (surface == nullptr) {
        SDL_DestroyRenderer(renderer);
        SDL_DestroyWindow(window);
        return fail(HostError::SdlError);
    }
    // The surface has alpha, so the texture blends: only ink covers the background.
    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, surface);
    if (texture == nullptr) {
        SDL_FreeSurface(surface);
        SDL_DestroyRenderer(renderer);
        SDL_DestroyWindow(window);
        return fail(HostError::SdlError);
    }
    int width = 0;
    int height = 0;
    if (SDL_QueryTexture(texture, nullptr, nullptr, &width, &height) < 0) {
        SDL_DestroyTexture(texture);
        SDL_FreeSurface(surface);
        SDL_DestroyRenderer(renderer);
        SDL_DestroyWindow(window);
        return fail(HostError::SdlError);
    }
    SDL_FreeSurface(surface);

    Result<TextDisplay> display =
        createDisplay(hostAllocator(), window, renderer, texture, width, height);
    if (!display) {
        SDL_DestroyTexture(texture);
        SDL_DestroyRenderer(renderer);
        SDL_DestroyWindow(window);
        return fail(display.error());
    }
    processDisplay = *display;
    lifecycle.displayCreated = true;
    startScreenReading(window);
    lifecycle.screenReadingStarted = true;
    return {};
}

// Whether `list`, SDL_VIDEODRIVER's comma-separated driver names, names
// `driver`, a name as SDL_GetCurrentVideoDriver gives it. Case is ignored
// because SDL's own lookup of the names in SDL_VIDEODRIVER ignores it: a
// user's "OFFSCREEN" gets the driver SDL calls "offscreen".
bool namesDriver(const char* list, const char* driver) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (const char* name = list; *name != '\0';) {
        const char* d = driver;
        while (*d != '\0' && lower(*name) == lower(*d)) {
            ++name;
            ++d;
        }
        if (*d == '\0' && (*name == ',' || *name == '\0')) {
            return true;
        }
        while (*name != ',' && *name != '\0') {
            ++name;
        }
        if (*name == ',') {
            ++name;
        }
    }
    return false;
}

// A driver that shows nothing (SDL 2's offscreen when no display can be
// reached; dummy, and SDL 3's evdev, which SDL offers only when asked for)
// would leave the game waiting for ever for keys that cannot come. Such a
// driver is taken only when the user asked for it (dummy then fails later all
// the same: no renderer can be made on it).
bool fellBackToNoDisplay() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || !namesDriver("offscreen,dummy,evdev", driver)) {
        return false;
    }
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    return asked == nullptr || !namesDriver(asked, driver);
}

}  // namespace

Status initSdl(Uint32 subsystems) {
    if (subsystems == 0) {
        return fail(HostError::EmptyInitFlags);
    }
    prepareVideoDriver();
    prepareHighDpi();
    // A driver that shows nothing fails like SDL_Init itself: nothing is
    // released and SDL_Quit is not called.
    if (SDL_Init(subsystems) < 0 || fellBackToNoDisplay()) {
        return fail(HostError::SdlError);
    }
    startQuitRequests();
    lifecycle.sdlInitialized = true;
    return {};
}

Status startUp() {
    openStandardStreams();
    if (Status sdl = initSdl(kSubsystems); !sdl) {
        return sdl;
    }
    return openDisplay();
}

}  // namespace view
