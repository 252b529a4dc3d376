// e2e_wayland_keyboard: one virtual keyboard on the Wayland compositor of
// WAYLAND_DISPLAY, kept for as long as this runs. Reads X keysym names, one
// a line, from standard input, presses and releases each key, and answers
// each with an empty line once the compositor has taken both events.
//
// One keyboard for a whole test: a keyboard added for a single key and
// removed at once loses the key (the client has not taken the new keyboard's
// keymap yet). The keys sit at their evdev codes, so that programs that read
// scancodes and programs that read keysyms both see the key pressed.
#include <sys/mman.h>
#include <unistd.h>

#include <wayland-client.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <thread>

#include "virtual-keyboard-unstable-v1-client-protocol.h"

namespace {

struct Globals {
    wl_seat* seat = nullptr;
    zwp_virtual_keyboard_manager_v1* manager = nullptr;
};

void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
            std::uint32_t) {
    auto* globals = static_cast<Globals*>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && globals->seat == nullptr) {
        globals->seat =
            static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0) {
        globals->manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
    }
}

void globalRemove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener registryListener{global, globalRemove};

// The keys the tests press, by keysym name, at their Linux evdev codes.
const std::map<std::string, int>& keys() {
    static const std::map<std::string, int> table = [] {
        std::map<std::string, int> codes{{"Escape", 1}, {"Return", 28}, {"space", 57}};
        const char* digits = "1234567890";
        for (int i = 0; i < 10; ++i) {
            codes[std::string(1, digits[i])] = 2 + i;
        }
        const struct {
            const char* letters;
            int first;
        } rows[] = {{"qwertyuiop", 16}, {"asdfghjkl", 30}, {"zxcvbnm", 44}};
        for (const auto& row : rows) {
            for (int i = 0; row.letters[i] != '\0'; ++i) {
                codes[std::string(1, row.letters[i])] = row.first + i;
            }
        }
        return codes;
    }();
    return table;
}

// An XKB keymap of those keys alone; XKB keycodes are evdev codes plus 8.
std::string keymap() {
    std::string codes, symbols;
    for (const auto& [name, code] : keys()) {
        codes += "<K" + std::to_string(code) + "> = " + std::to_string(code + 8) + ";\n";
        symbols += "key <K" + std::to_string(code) + "> {[ " + name + " ]};\n";
    }
    return "xkb_keymap {\n"
           "xkb_keycodes \"view-e2e\" {\nminimum = 8;\nmaximum = 255;\n" + codes + "};\n"
           "xkb_types \"view-e2e\" { include \"complete\" };\n"
           "xkb_compatibility \"view-e2e\" { include \"complete\" };\n"
           "xkb_symbols \"view-e2e\" {\n" + symbols + "};\n"
           "};\n";
}

int fail(const char* what) {
    std::fprintf(stderr, "e2e_wayland_keyboard: %s\n", what);
    return 1;
}

}  // namespace

int main() {
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        return fail("cannot connect to the Wayland display");
    }
    Globals globals;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &globals);
    wl_display_roundtrip(display);
    if (globals.seat == nullptr || globals.manager == nullptr) {
        return fail("the compositor offers no seat or no virtual keyboards");
    }
    zwp_virtual_keyboard_v1* keyboard =
        zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(globals.manager, globals.seat);

    const std::string text = keymap();
    const int fd = memfd_create("view-e2e-keymap", MFD_CLOEXEC);
    if (fd < 0 || write(fd, text.c_str(), text.size() + 1) != static_cast<ssize_t>(text.size() + 1)) {
        return fail("cannot write the keymap");
    }
    zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                   static_cast<std::uint32_t>(text.size() + 1));
    if (wl_display_roundtrip(display) < 0) {
        return fail("the compositor refused the keyboard");
    }
    close(fd);
    std::cout << std::endl;  // ready

    const auto start = std::chrono::steady_clock::now();
    auto now = [&] {
        return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now() - start)
                                              .count());
    };
    for (std::string name; std::getline(std::cin, name);) {
        auto key = keys().find(name);
        if (key == keys().end()) {
            std::fprintf(stderr, "e2e_wayland_keyboard: no key \"%s\"\n", name.c_str());
            return 1;
        }
        const auto code = static_cast<std::uint32_t>(key->second);
        zwp_virtual_keyboard_v1_key(keyboard, now(), code, WL_KEYBOARD_KEY_STATE_PRESSED);
        wl_display_roundtrip(display);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        zwp_virtual_keyboard_v1_key(keyboard, now(), code, WL_KEYBOARD_KEY_STATE_RELEASED);
        if (wl_display_roundtrip(display) < 0) {
            return fail("the compositor connection broke");
        }
        std::cout << std::endl;
    }
    zwp_virtual_keyboard_v1_destroy(keyboard);
    wl_display_disconnect(display);
    return 0;
}
