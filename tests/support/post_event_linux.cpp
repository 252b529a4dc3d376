// Linux, where the SDL 2 interface may be SDL 2's own library or sdl2-compat
// over SDL 3 (libSDL3.so.0, then loaded in this process).
#include <dlfcn.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "post_event.h"

namespace test {

namespace {

// The events of SDL 3 that carry strings, in SDL 3's layout (stable since
// SDL 3.2.0); the type numbers are SDL 2's.
struct Sdl3TextEvent {
    std::uint32_t type;
    std::uint32_t reserved;
    std::uint64_t timestamp;
    std::uint32_t windowID;
    const char* text;
    std::int32_t start;   // text editing only
    std::int32_t length;  // text editing only
};
struct Sdl3DropEvent {
    std::uint32_t type;
    std::uint32_t reserved;
    std::uint64_t timestamp;
    std::uint32_t windowID;
    float x;
    float y;
    const char* source;
    const char* data;
};
union Sdl3Event {
    std::uint32_t type;
    Sdl3TextEvent text;
    Sdl3DropEvent drop;
    std::uint8_t padding[128];
};
static_assert(sizeof(Sdl3Event) == 128);
static_assert(offsetof(Sdl3TextEvent, text) == 24 && offsetof(Sdl3DropEvent, data) == 40);

using PushEvent3 = bool (*)(Sdl3Event*);

// SDL 3's own SDL_PushEvent, when SDL 3 is loaded.
PushEvent3 sdl3PushEvent() {
    void* library = dlopen("libSDL3.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr) {
        return nullptr;
    }
    auto push = reinterpret_cast<PushEvent3>(dlsym(library, "SDL_PushEvent"));
    dlclose(library);  // still loaded: sdl2-compat holds it
    return push;
}

// The strings of the events posted that way, kept for as long as the
// process runs: SDL 3 queues the pointer, not the text.
const char* kept(const char* text) {
    static std::set<std::string> texts;
    return texts.insert(text).first->c_str();
}

bool carriesString(std::uint32_t type) {
    return type == SDL_TEXTINPUT || type == SDL_TEXTEDITING || type == SDL_TEXTEDITING_EXT ||
           type == SDL_DROPFILE || type == SDL_DROPTEXT;
}

}  // namespace

bool sdl3Underneath() {
    return sdl3PushEvent() != nullptr;
}

bool postEvent(const SDL_Event& event) {
    PushEvent3 push3 = sdl3PushEvent();
    if (push3 == nullptr || !carriesString(event.type)) {
        return pushSdl2Event(event);
    }
    Sdl3Event event3{};
    event3.type = event.type;
    if (event.type == SDL_TEXTINPUT) {
        event3.text.windowID = event.text.windowID;
        event3.text.text = kept(event.text.text);
    } else if (event.type == SDL_TEXTEDITING) {
        event3.text.windowID = event.edit.windowID;
        event3.text.text = kept(event.edit.text);
        event3.text.start = event.edit.start;
        event3.text.length = event.edit.length;
    } else if (event.type == SDL_TEXTEDITING_EXT) {
        // SDL 3 has one text editing event; sdl2-compat makes it this one.
        event3.type = SDL_TEXTEDITING;
        event3.text.windowID = event.editExt.windowID;
        event3.text.text = kept(event.editExt.text);
        event3.text.start = event.editExt.start;
        event3.text.length = event.editExt.length;
    } else {
        event3.drop.windowID = event.drop.windowID;
        event3.drop.data = kept(event.drop.file);
    }
    return push3(&event3);
}

}  // namespace test
