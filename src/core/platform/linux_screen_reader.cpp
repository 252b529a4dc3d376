// Linux: the grid for screen readers, on the desktop's accessibility bus
// (AT-SPI). Whether an assistive technology runs is asked of the session
// bus's accessibility launcher (org.a11y.Bus, whose org.a11y.Status says
// IsEnabled and ScreenReaderEnabled, the desktop's screen-reader setting),
// through the libdbus SDL itself loads, after the first frame; its
// PropertiesChanged signal says when that changes. Only once one does is
// the module that puts the grid on the bus (atk_screen_reader.cpp, on ATK
// and the AT-SPI bridge) opened: without one nothing of ATK, GLib or the
// bridge is mapped, and without a session bus nothing at all is done.
// Nothing is ever said on standard error: whatever fails leaves the game as
// it was without a screen reader.
#include <dbus/dbus.h>
#include <dlfcn.h>
#include <unistd.h>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "linux_screen_reader.h"
#include "screen_reader_module.h"
#include "view/lifecycle.h"
#include "view/platform.h"

namespace view {

namespace {

// libdbus's functions, looked up in the library SDL loads (opened again
// here, so counted twice and never unloaded under SDL).
struct Dbus {
    void* library = nullptr;
#define VIEW_DBUS(name) decltype(&::name) name = nullptr;
#define VIEW_DBUS_FUNCTIONS                                                                                \
    VIEW_DBUS(dbus_error_init) VIEW_DBUS(dbus_error_free) VIEW_DBUS(dbus_bus_get_private)                  \
    VIEW_DBUS(dbus_connection_set_exit_on_disconnect) VIEW_DBUS(dbus_connection_close)                     \
    VIEW_DBUS(dbus_connection_unref) VIEW_DBUS(dbus_connection_send) VIEW_DBUS(dbus_connection_flush)      \
    VIEW_DBUS(dbus_connection_read_write) VIEW_DBUS(dbus_connection_pop_message)                           \
    VIEW_DBUS(dbus_bus_add_match) VIEW_DBUS(dbus_message_new_method_call) VIEW_DBUS(dbus_message_unref)    \
    VIEW_DBUS(dbus_message_set_auto_start) VIEW_DBUS(dbus_message_append_args)                             \
    VIEW_DBUS(dbus_message_get_type) VIEW_DBUS(dbus_message_get_reply_serial)                              \
    VIEW_DBUS(dbus_message_is_signal) VIEW_DBUS(dbus_message_iter_init)                                    \
    VIEW_DBUS(dbus_message_iter_get_arg_type) VIEW_DBUS(dbus_message_iter_recurse)                         \
    VIEW_DBUS(dbus_message_iter_next) VIEW_DBUS(dbus_message_iter_get_basic)
    VIEW_DBUS_FUNCTIONS
#undef VIEW_DBUS
};

// What the watch of the bus holds.
struct Watch {
    Dbus dbus;
    DBusConnection* connection = nullptr;
    dbus_uint32_t asked = 0;  // the serial of the question, until its answer comes
    bool isEnabled = false;
    bool screenReaderEnabled = false;
    const ScreenReaderModule* module = nullptr;  // once opened and started
    bool moduleTried = false;                    // opened once at most
    // The grid as last presented, for a module opened between frames.
    std::uint8_t* cells = nullptr;
    std::size_t cellsSize = 0;
    std::uint32_t columns = 0;
    std::uint32_t rows = 0;
    bool focused = false;
    unsigned framesUnread = 0;  // frames presented since the bus was last read
};
Watch watch;
constexpr unsigned kFramesBetweenReads = 15;
bool watchTried = false;

constexpr const char* kBusName = "org.a11y.Bus";
constexpr const char* kBusPath = "/org/a11y/bus";
constexpr const char* kStatus = "org.a11y.Status";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";

bool openDbus(Dbus& dbus) {
    dbus.library = dlopen("libdbus-1.so.3", RTLD_NOW | RTLD_LOCAL);
    if (dbus.library == nullptr) {
        return false;
    }
    bool found = true;
#define VIEW_DBUS(name)                                                                   \
    dbus.name = reinterpret_cast<decltype(&::name)>(dlsym(dbus.library, #name)); \
    found = found && dbus.name != nullptr;
    VIEW_DBUS_FUNCTIONS
#undef VIEW_DBUS
    if (!found) {
        dlclose(dbus.library);
        dbus.library = nullptr;
    }
    return found;
}

// The properties of an a{sv} (GetAll's answer, PropertiesChanged's second
// argument) that say whether a reader runs.
void readStatus(DBusMessageIter* dictionary) {
    const Dbus& d = watch.dbus;
    if (d.dbus_message_iter_get_arg_type(dictionary) != DBUS_TYPE_ARRAY) {
        return;
    }
    DBusMessageIter entries;
    d.dbus_message_iter_recurse(dictionary, &entries);
    for (; d.dbus_message_iter_get_arg_type(&entries) == DBUS_TYPE_DICT_ENTRY; d.dbus_message_iter_next(&entries)) {
        DBusMessageIter entry;
        d.dbus_message_iter_recurse(&entries, &entry);
        if (d.dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_STRING) {
            continue;
        }
        const char* name = nullptr;
        d.dbus_message_iter_get_basic(&entry, &name);
        d.dbus_message_iter_next(&entry);
        if (d.dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_VARIANT) {
            continue;
        }
        DBusMessageIter variant;
        d.dbus_message_iter_recurse(&entry, &variant);
        if (d.dbus_message_iter_get_arg_type(&variant) != DBUS_TYPE_BOOLEAN) {
            continue;
        }
        dbus_bool_t value = FALSE;
        d.dbus_message_iter_get_basic(&variant, &value);
        if (std::strcmp(name, "IsEnabled") == 0) {
            watch.isEnabled = value != FALSE;
        } else if (std::strcmp(name, "ScreenReaderEnabled") == 0) {
            watch.screenReaderEnabled = value != FALSE;
        }
    }
}

// The module, beside the program (a build tree) or where it is installed
// relative to the program.
void* openModule() {
    char program[4096];
    const ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
    if (length <= 0) {
        return nullptr;
    }
    program[length] = '\0';
    char* slash = std::strrchr(program, '/');
    if (slash == nullptr) {
        return nullptr;
    }
    slash[1] = '\0';
    for (const char* place : {"", VIEW_SCREEN_READER_DIR "/"}) {
        char path[sizeof program + 256];
        if (std::snprintf(path, sizeof path, "%s%s%s", program, place, "view-screen-reader.so") >=
            static_cast<int>(sizeof path)) {
            continue;
        }
        if (void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
            return module;
        }
    }
    return nullptr;
}

// Once a reader runs: the module opened and started, given the grid and the
// focus as they are. Tried once: a module that cannot be opened or started
// (its libraries missing, no accessibility bus) is not tried again.
void startModule() {
    if (watch.moduleTried) {
        return;
    }
    watch.moduleTried = true;
    void* library = openModule();
    if (library == nullptr) {
        return;
    }
    using Entry = decltype(&view_screen_reader_module);
    const auto entry = reinterpret_cast<Entry>(dlsym(library, kScreenReaderModuleEntry));
    const ScreenReaderModule* module = entry != nullptr ? entry() : nullptr;
    if (module == nullptr || module->version != kScreenReaderModuleVersion || !module->start()) {
        // A module that loaded GLib stays mapped: GLib cannot be unloaded.
        return;
    }
    watch.module = module;
    if (watch.cells != nullptr) {
        module->show(watch.cells, watch.columns, watch.rows);
    }
    module->focus(watch.focused);
}

// Reads what the bus has sent, without waiting: the answer to the question,
// a change of the status.
void readBus() {
    const Dbus& d = watch.dbus;
    d.dbus_connection_read_write(watch.connection, 0);
    while (DBusMessage* message = d.dbus_connection_pop_message(watch.connection)) {
        DBusMessageIter arguments;
        const int type = d.dbus_message_get_type(message);
        if (type == DBUS_MESSAGE_TYPE_METHOD_RETURN && d.dbus_message_get_reply_serial(message) == watch.asked) {
            watch.asked = 0;
            if (d.dbus_message_iter_init(message, &arguments)) {
                readStatus(&arguments);
            }
        } else if (type == DBUS_MESSAGE_TYPE_ERROR && d.dbus_message_get_reply_serial(message) == watch.asked) {
            // No launcher on the bus (asked without starting one): no
            // reader until its signal says otherwise.
            watch.asked = 0;
        } else if (d.dbus_message_is_signal(message, kProperties, "PropertiesChanged") &&
                   d.dbus_message_iter_init(message, &arguments) &&
                   d.dbus_message_iter_get_arg_type(&arguments) == DBUS_TYPE_STRING) {
            const char* interface = nullptr;
            d.dbus_message_iter_get_basic(&arguments, &interface);
            if (std::strcmp(interface, kStatus) == 0 && d.dbus_message_iter_next(&arguments)) {
                readStatus(&arguments);
            }
        }
        d.dbus_message_unref(message);
    }
    if (watch.isEnabled || watch.screenReaderEnabled) {
        startModule();
    }
}

// After the first frame: the session bus, if there is one, asked whether a
// reader runs, and told to say when that changes.
void startWatch() {
    watchTried = true;
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address == nullptr || *address == '\0' || !openDbus(watch.dbus)) {
        return;
    }
    const Dbus& d = watch.dbus;
    DBusError error;
    d.dbus_error_init(&error);
    watch.connection = d.dbus_bus_get_private(DBUS_BUS_SESSION, &error);
    d.dbus_error_free(&error);
    if (watch.connection == nullptr) {
        dlclose(watch.dbus.library);
        watch.dbus = {};
        return;
    }
    lifecycle.screenReaderStarted = true;
    d.dbus_connection_set_exit_on_disconnect(watch.connection, FALSE);
    // Not waited for (no error to fill): the answer, and the signals, are
    // read as they come.
    d.dbus_bus_add_match(watch.connection,
                         "type='signal',sender='org.a11y.Bus',path='/org/a11y/bus',"
                         "interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',"
                         "arg0='org.a11y.Status'",
                         nullptr);
    if (DBusMessage* question = d.dbus_message_new_method_call(kBusName, kBusPath, kProperties, "GetAll")) {
        // Asking must never start the launcher.
        d.dbus_message_set_auto_start(question, FALSE);
        if (d.dbus_message_append_args(question, DBUS_TYPE_STRING, &kStatus, DBUS_TYPE_INVALID)) {
            d.dbus_connection_send(watch.connection, question, &watch.asked);
        }
        d.dbus_message_unref(question);
    }
    d.dbus_connection_flush(watch.connection);
}

// Keeps the grid as presented, for a module opened later; a grid too large
// to copy is given to the module only at its next frame.
void keepCells(const std::uint8_t* cells, std::uint32_t columns, std::uint32_t rows) {
    const std::size_t size = static_cast<std::size_t>(columns) * rows;
    if (size > watch.cellsSize) {
        void* grown = std::realloc(watch.cells, size);
        if (grown == nullptr) {
            return;
        }
        watch.cells = static_cast<std::uint8_t*>(grown);
        watch.cellsSize = size;
    }
    if (size > 0) {
        std::memcpy(watch.cells, cells, size);
    }
    watch.columns = columns;
    watch.rows = rows;
}

}  // namespace

void framePresented(const std::uint8_t* cells, std::uint32_t columns, std::uint32_t rows) {
    if (!watchTried) {
        startWatch();
    }
    if (watch.connection == nullptr) {
        return;
    }
    if (watch.module != nullptr) {
        watch.module->show(cells, columns, rows);
        watch.module->pump();
        readBus();
        return;
    }
    keepCells(cells, columns, rows);
    // Without a reader the status is read about as often as a wait that
    // draws nothing reads it (four times a second), not at every frame.
    if (++watch.framesUnread >= kFramesBetweenReads) {
        watch.framesUnread = 0;
        readBus();
    }
}

void windowEventSeen(const SDL_Event& event) {
    if (event.type != SDL_WINDOWEVENT || (event.window.event != SDL_WINDOWEVENT_FOCUS_GAINED &&
                                          event.window.event != SDL_WINDOWEVENT_FOCUS_LOST)) {
        return;
    }
    watch.focused = event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
    if (watch.module != nullptr) {
        watch.module->focus(watch.focused);
    }
}

unsigned screenReaderWaitLimit(unsigned milliseconds) {
    return watch.module != nullptr && milliseconds > kScreenReaderAnswerMilliseconds
               ? kScreenReaderAnswerMilliseconds
               : milliseconds;
}

void serveScreenReader() {
    if (watch.connection == nullptr) {
        return;
    }
    if (watch.module != nullptr) {
        watch.module->pump();
    }
    readBus();
}

void stopScreenReader() {
    // Newest first: the module's objects and its place on the bus, the
    // kept grid, the watch's connection. The libraries stay mapped.
    if (watch.module != nullptr) {
        watch.module->stop();
        watch.module = nullptr;
    }
    std::free(watch.cells);
    if (watch.connection != nullptr) {
        watch.dbus.dbus_connection_close(watch.connection);
        watch.dbus.dbus_connection_unref(watch.connection);
    }
    watch = Watch{};
    watchTried = false;
}

// Linux's screen readers read the window through the bus, watched from the
// first frame on (framePresented): nothing to start with the display.
void startScreenReading(SDL_Window*) {}

void stopScreenReading() {}

}  // namespace view
