// The screen readers' module: the grid as accessible text on the AT-SPI bus,
// through ATK and Debian's AT-SPI bridge (libatk-bridge2.0), which runs on
// GLib's default main context (pumped by the program: no thread of its own).
// A shared object of its own, opened by linux_screen_reader.cpp only when
// the desktop says an assistive technology runs, so that a program without
// one maps none of ATK, GLib or the bridge.
//
// What a reader finds: the application "view", its window ("view", a frame,
// active while the window has the keyboard focus) and in it the screen, a
// terminal whose text is the grid's rows joined by line feeds, each row as
// screenRowText gives it. A terminal, because Orca speaks the text inserted
// into the object that has the focus (as it reads a terminal's output), and
// keeps live regions to its web browsers' documents. After each change of
// the grid, each row that changed is removed and inserted again: its new
// text is what the reader says.
#include <atk-bridge.h>
#include <atk/atk.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "screen_reader_module.h"
#include "view/screen_text.h"

namespace {

// ---- The objects.

// An accessible with at most one child: the application holds the window,
// the window the screen. The child is not owned: `objects` owns all three.
struct ViewNode {
    AtkObject parent;
    AtkObject* child;
};
struct ViewNodeClass {
    AtkObjectClass parentClass;
};

struct Objects {
    AtkObject* application = nullptr;
    AtkObject* window = nullptr;
    AtkObject* screen = nullptr;
    bool focused = false;
    bool shown = false;
    std::uint32_t columns = 0;
    std::vector<std::string> rows;  // the text of each row, as shown
    std::string text;               // the rows joined by line feeds
};
Objects objects;

G_DEFINE_TYPE(ViewNode, view_node, ATK_TYPE_OBJECT)

gint nodeChildren(AtkObject* object) {
    return reinterpret_cast<ViewNode*>(object)->child != nullptr ? 1 : 0;
}

AtkObject* nodeChild(AtkObject* object, gint index) {
    AtkObject* child = reinterpret_cast<ViewNode*>(object)->child;
    return index == 0 && child != nullptr ? static_cast<AtkObject*>(g_object_ref(child)) : nullptr;
}

gint nodeIndex(AtkObject* object) {
    return atk_object_get_parent(object) != nullptr ? 0 : -1;
}

AtkStateSet* nodeStates(AtkObject* object) {
    AtkStateSet* states = ATK_OBJECT_CLASS(view_node_parent_class)->ref_state_set(object);
    for (AtkStateType state : {ATK_STATE_ENABLED, ATK_STATE_SENSITIVE, ATK_STATE_VISIBLE, ATK_STATE_SHOWING}) {
        atk_state_set_add_state(states, state);
    }
    const AtkRole role = atk_object_get_role(object);
    if (role == ATK_ROLE_FRAME && objects.focused) {
        atk_state_set_add_state(states, ATK_STATE_ACTIVE);
    }
    if (role == ATK_ROLE_TERMINAL) {
        for (AtkStateType state : {ATK_STATE_FOCUSABLE, ATK_STATE_MULTI_LINE, ATK_STATE_READ_ONLY}) {
            atk_state_set_add_state(states, state);
        }
        if (objects.focused) {
            atk_state_set_add_state(states, ATK_STATE_FOCUSED);
        }
    }
    return states;
}

void view_node_class_init(ViewNodeClass* nodeClass) {
    AtkObjectClass* objectClass = ATK_OBJECT_CLASS(nodeClass);
    objectClass->get_n_children = nodeChildren;
    objectClass->ref_child = nodeChild;
    objectClass->get_index_in_parent = nodeIndex;
    objectClass->ref_state_set = nodeStates;
}

void view_node_init(ViewNode* node) {
    node->child = nullptr;
}

// The window: a node that raises AtkWindow's activate and deactivate.
struct ViewWindow {
    ViewNode parent;
};
struct ViewWindowClass {
    ViewNodeClass parentClass;
};
void windowInterfaceInit(AtkWindowIface*) {}
G_DEFINE_TYPE_WITH_CODE(ViewWindow, view_window, view_node_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_WINDOW, windowInterfaceInit))
void view_window_class_init(ViewWindowClass*) {}
void view_window_init(ViewWindow*) {}

// ---- The screen's text.

// The text from character `start` to `end` (-1: the end), newly allocated.
gchar* textBetween(AtkText*, gint start, gint end) {
    const glong count = g_utf8_strlen(objects.text.c_str(), -1);
    if (end < 0 || end > count) {
        end = static_cast<gint>(count);
    }
    if (start < 0) {
        start = 0;
    }
    if (start >= end) {
        return g_strdup("");
    }
    const gchar* from = g_utf8_offset_to_pointer(objects.text.c_str(), start);
    const gchar* to = g_utf8_offset_to_pointer(from, end - start);
    return g_strndup(from, static_cast<gsize>(to - from));
}

gint characterCount(AtkText*) {
    return static_cast<gint>(g_utf8_strlen(objects.text.c_str(), -1));
}

gunichar characterAt(AtkText* text, gint offset) {
    if (offset < 0 || offset >= characterCount(text)) {
        return 0;
    }
    return g_utf8_get_char(g_utf8_offset_to_pointer(objects.text.c_str(), offset));
}

gint caretOffset(AtkText*) {
    return 0;
}

// The line that holds character `offset`: from its first character to its
// line feed, with it when `withFeed` (none after the last line).
gchar* lineAt(AtkText* text, gint offset, bool withFeed, gint* start, gint* end) {
    const gint count = characterCount(text);
    if (offset < 0 || offset > count) {
        *start = *end = -1;
        return nullptr;
    }
    gint first = offset;
    while (first > 0 && characterAt(text, first - 1) != '\n') {
        --first;
    }
    gint last = offset;
    while (last < count && characterAt(text, last) != '\n') {
        ++last;
    }
    if (withFeed && last < count) {
        ++last;
    }
    *start = first;
    *end = last;
    return textBetween(text, first, last);
}

gchar* stringAt(AtkText* text, gint offset, AtkTextGranularity granularity, gint* start, gint* end) {
    if (granularity == ATK_TEXT_GRANULARITY_CHAR) {
        if (offset < 0 || offset >= characterCount(text)) {
            *start = *end = -1;
            return nullptr;
        }
        *start = offset;
        *end = offset + 1;
        return textBetween(text, offset, offset + 1);
    }
    // Words, sentences, paragraphs and lines alike: a row of the grid.
    return lineAt(text, offset, true, start, end);
}

gchar* textAt(AtkText* text, gint offset, AtkTextBoundary boundary, gint* start, gint* end) {
    if (boundary == ATK_TEXT_BOUNDARY_CHAR) {
        return stringAt(text, offset, ATK_TEXT_GRANULARITY_CHAR, start, end);
    }
    return lineAt(text, offset, boundary != ATK_TEXT_BOUNDARY_LINE_END, start, end);
}

void textInterfaceInit(AtkTextIface* iface) {
    iface->get_text = textBetween;
    iface->get_character_count = characterCount;
    iface->get_character_at_offset = characterAt;
    iface->get_caret_offset = caretOffset;
    iface->get_text_at_offset = textAt;
    iface->get_string_at_offset = stringAt;
}

struct ViewScreen {
    ViewNode parent;
};
struct ViewScreenClass {
    ViewNodeClass parentClass;
};
G_DEFINE_TYPE_WITH_CODE(ViewScreen, view_screen, view_node_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_TEXT, textInterfaceInit))
void view_screen_class_init(ViewScreenClass*) {}
void view_screen_init(ViewScreen*) {}

// ---- What the bridge asks of the toolkit (AtkUtil).

// Each listener the bridge added: the signal, and the emission hook on it.
struct Listener {
    guint id;
    guint signal;
    gulong hook;
};
std::vector<Listener> listeners;
guint lastListener = 0;

AtkUtilClass* utilClass = nullptr;
AtkUtilClass savedUtil;

// "Toolkit:Type:signal" (Atk:AtkWindow:activate, Gtk:AtkText:text-insert):
// an emission hook on that type's signal. The older "window:create" form
// is refused, which tells the bridge that the windows are AtkWindows.
guint addListener(GSignalEmissionHook listener, const gchar* eventType) {
    gchar** parts = g_strsplit(eventType, ":", 3);
    guint id = 0;
    const GType type = g_strv_length(parts) == 3 ? g_type_from_name(parts[1]) : 0;
    if (type != 0) {
        const guint signal = g_signal_lookup(parts[2], type);
        if (signal != 0) {
            id = ++lastListener;
            listeners.push_back({id, signal, g_signal_add_emission_hook(signal, 0, listener, nullptr, nullptr)});
        }
    }
    g_strfreev(parts);
    return id;
}

void removeListener(guint id) {
    for (auto listener = listeners.begin(); listener != listeners.end(); ++listener) {
        if (listener->id == id) {
            g_signal_remove_emission_hook(listener->signal, listener->hook);
            listeners.erase(listener);
            return;
        }
    }
}

AtkObject* root() {
    return objects.application;
}

const gchar* toolkitName() {
    return "view";
}

const gchar* toolkitVersion() {
    return "1";
}

// ---- The module's functions.

AtkObject* makeNode(GType type, AtkRole role, const char* name, AtkObject* parent) {
    AtkObject* object = ATK_OBJECT(g_object_new(type, nullptr));
    atk_object_set_role(object, role);
    atk_object_set_name(object, name);
    if (parent != nullptr) {
        atk_object_set_parent(object, parent);
        reinterpret_cast<ViewNode*>(parent)->child = object;
    }
    return object;
}

void releaseObjects() {
    // Newest first; each child holds a reference to its parent.
    for (AtkObject** object : {&objects.screen, &objects.window, &objects.application}) {
        if (*object != nullptr) {
            reinterpret_cast<ViewNode*>(*object)->child = nullptr;
            g_object_unref(*object);
            *object = nullptr;
        }
    }
}

// (The class of a static type is never released: its reference is kept.)
void restoreUtil() {
    *utilClass = savedUtil;
}

// The bridge ended, then what it listened to. The objects stay as they are
// until the process ends: the bridge keeps weak references to the objects
// it put on the bus, which its end does not remove (at-spi2-core 2.56), and
// an object released after it would call into the bridge's freed registry
// (GLib's assertion ends the process).
void stop() {
    atk_bridge_adaptor_cleanup();
    for (const Listener& listener : listeners) {
        g_signal_remove_emission_hook(listener.signal, listener.hook);
    }
    listeners.clear();
    restoreUtil();
}

// GLib's, ATK's and the bridge's messages (a bus that cannot be reached,
// say) would land on the program's standard error, where only its own line
// belongs: they go nowhere.
void dropMessage(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}
GLogWriterOutput dropStructured(GLogLevelFlags, const GLogField*, gsize, gpointer) {
    return G_LOG_WRITER_HANDLED;
}

bool start() {
    g_log_set_default_handler(dropMessage, nullptr);
    g_log_set_writer_func(dropStructured, nullptr, nullptr);
    objects.application = makeNode(view_node_get_type(), ATK_ROLE_APPLICATION, "view", nullptr);
    objects.window = makeNode(view_window_get_type(), ATK_ROLE_FRAME, "view", objects.application);
    objects.screen = makeNode(view_screen_get_type(), ATK_ROLE_TERMINAL, "view's screen", objects.window);
    if (utilClass == nullptr) {
        utilClass = ATK_UTIL_CLASS(g_type_class_ref(ATK_TYPE_UTIL));
        savedUtil = *utilClass;
    }
    utilClass->get_root = root;
    utilClass->get_toolkit_name = toolkitName;
    utilClass->get_toolkit_version = toolkitVersion;
    utilClass->add_global_event_listener = addListener;
    utilClass->remove_global_event_listener = removeListener;
    if (atk_bridge_adaptor_init(nullptr, nullptr) != 0) {
        for (const Listener& listener : listeners) {
            g_signal_remove_emission_hook(listener.signal, listener.hook);
        }
        listeners.clear();
        restoreUtil();
        releaseObjects();
        return false;
    }
    return true;
}

void show(const std::uint8_t* cells, std::uint32_t columns, std::uint32_t rows) {
    std::vector<std::string> text(rows);
    std::string line(static_cast<std::size_t>(columns) * view::kMostCharacterBytes, '\0');
    for (std::uint32_t row = 0; row < rows; ++row) {
        text[row].assign(line.data(), view::screenRowText(cells, columns, row, line.data(), line.size()));
    }
    if (objects.shown && columns == objects.columns && text == objects.rows) {
        return;
    }
    const bool announce = objects.shown;
    const bool resized = columns != objects.columns || text.size() != objects.rows.size();
    std::vector<std::string> before = std::move(objects.rows);
    const std::string beforeText = std::move(objects.text);
    objects.shown = true;
    objects.columns = columns;
    objects.rows = text;
    objects.text.clear();
    for (std::uint32_t row = 0; row < rows; ++row) {
        objects.text += text[row];
        if (row + 1 < rows) {
            objects.text += '\n';
        }
    }
    if (!announce) {
        return;
    }
    AtkObject* screen = objects.screen;
    const auto characters = [](const std::string& s) { return static_cast<gint>(g_utf8_strlen(s.c_str(), -1)); };
    if (resized) {
        g_signal_emit_by_name(screen, "text-remove", 0, characters(beforeText), beforeText.c_str());
        g_signal_emit_by_name(screen, "text-insert", 0, characters(objects.text), objects.text.c_str());
        return;
    }
    // The rows keep their places: each changed row goes out and comes in
    // again at the same offset.
    gint offset = 0;
    for (std::uint32_t row = 0; row < rows; ++row) {
        const gint length = characters(text[row]);
        if (text[row] != before[row]) {
            g_signal_emit_by_name(screen, "text-remove", offset, characters(before[row]), before[row].c_str());
            g_signal_emit_by_name(screen, "text-insert", offset, length, text[row].c_str());
        }
        offset += length + 1;
    }
}

void focus(bool focused) {
    if (focused == objects.focused) {
        return;
    }
    objects.focused = focused;
    g_signal_emit_by_name(objects.window, focused ? "activate" : "deactivate");
    atk_object_notify_state_change(objects.window, ATK_STATE_ACTIVE, focused);
    // The focus, as readers follow it (state-changed:focused).
    atk_object_notify_state_change(objects.screen, ATK_STATE_FOCUSED, focused);
}

void pump() {
    // Bounded, so that a reader that floods the bus cannot hold the game.
    constexpr int kMostDispatches = 64;
    for (int i = 0; i < kMostDispatches && g_main_context_iteration(nullptr, FALSE); ++i) {
    }
}

constexpr view::ScreenReaderModule kModule{view::kScreenReaderModuleVersion, start, show, focus, pump, stop};

}  // namespace

extern "C" __attribute__((visibility("default"))) const view::ScreenReaderModule* view_screen_reader_module() {
    return &kModule;
}
