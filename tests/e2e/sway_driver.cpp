// The window driver of a sway session (SWAYSOCK, WAYLAND_DISPLAY): swaymsg
// finds, focuses, resizes and closes windows, grim captures them, and one
// virtual keyboard (e2e_wayland_keyboard), kept for the driver's life,
// presses the keys. Windows are floating (the session's configuration), so
// that they keep the size they ask for.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>

#include "window_driver.h"

extern char** environ;

namespace e2e {
namespace {

// Standard output of a shell command that succeeds; nothing if it fails.
std::optional<std::string> outputOf(const std::string& command) {
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return std::nullopt;
    }
    std::string text;
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        text.append(buffer, n);
    }
    return pclose(pipe) == 0 ? std::optional(std::move(text)) : std::nullopt;
}

void swaymsg(const std::string& command) {
    if (!outputOf("swaymsg -q '" + command + "'")) {
        throw std::runtime_error("swaymsg '" + command + "' failed");
    }
}

// A window of sway's tree: the container, its process, where its client area
// lies on the output and what it is called.
struct View {
    WindowId id = 0;
    pid_t pid = 0;
    int x = 0, y = 0, width = 0, height = 0;
    bool focused = false, visible = false;
    std::string appId, title;
};

// Every window of the tree, in the tree's order (floating ones last, each
// above the one before it).
std::vector<View> views() {
    const char* query =
        "swaymsg -r -t get_tree | jq -r '.. | objects"
        " | select((.type == \"con\" or .type == \"floating_con\") and .pid != null)"
        " | [.id, .pid, .rect.x + .window_rect.x, .rect.y + .window_rect.y,"
        " .window_rect.width, .window_rect.height, .focused, .visible,"
        " (.app_id // \"\"), (.name // \"\")] | @tsv'";
    std::vector<View> found;
    std::istringstream lines(outputOf(query).value_or(""));
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, '\t');) {
            fields.push_back(cell);
        }
        if (fields.size() < 8) {
            continue;
        }
        fields.resize(10);
        View view;
        view.id = std::stoull(fields[0]);
        view.pid = static_cast<pid_t>(std::stol(fields[1]));
        view.x = std::stoi(fields[2]);
        view.y = std::stoi(fields[3]);
        view.width = std::stoi(fields[4]);
        view.height = std::stoi(fields[5]);
        view.focused = fields[6] == "true";
        view.visible = fields[7] == "true";
        view.appId = fields[8];
        view.title = fields[9];
        found.push_back(view);
    }
    return found;
}

// A binary PPM (P6, maxval 255) as grim writes it.
Capture fromPpm(const std::string& ppm) {
    Capture shot;
    std::istringstream in(ppm);
    std::string magic;
    int width = 0, height = 0, maxval = 0;
    if (!(in >> magic >> width >> height >> maxval) || magic != "P6" || maxval != 255 ||
        width <= 0 || height <= 0) {
        return shot;
    }
    const std::size_t start = static_cast<std::size_t>(in.tellg()) + 1;  // one blank
    const std::size_t count = static_cast<std::size_t>(width) * height;
    if (ppm.size() < start + 3 * count) {
        return shot;
    }
    shot.width = width;
    shot.height = height;
    shot.pixels.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto* rgb = reinterpret_cast<const unsigned char*>(ppm.data() + start + 3 * i);
        shot.pixels.push_back(static_cast<std::uint32_t>(rgb[0] << 16 | rgb[1] << 8 | rgb[2]));
    }
    return shot;
}

class SwayDriver final : public WindowDriver {
public:
    // The keyboard is added before the program's window is there, as a
    // desktop's is: a client given the keyboard just before its first key
    // loses that key.
    SwayDriver() {
        startKeyboard();
    }
    ~SwayDriver() override {
        if (keyboard_ > 0) {
            std::fclose(keysIn_);
            std::fclose(keysDone_);
            kill(keyboard_, SIGTERM);
            waitpid(keyboard_, nullptr, 0);
        }
    }

    Abilities abilities() const override {
        return {.selfDrawnMessageBox = false, .scalableOutput = true};
    }

    WindowId windowOf(pid_t pid) override {
        return last([&](const View& view) { return view.pid == pid; });
    }

    WindowId titled(std::string_view title) override {
        return last([&](const View& view) { return view.title == title; });
    }

    std::vector<std::string> names(WindowId window) override {
        const View view = find(window);
        return {view.title, view.appId};
    }

    std::pair<int, int> size(WindowId window) override {
        const View view = find(window);
        return {view.width, view.height};
    }

    // An xdg-shell window's size limits are not in sway's tree.
    std::optional<bool> resizable(WindowId) override {
        return std::nullopt;
    }

    Capture capture(WindowId window) override {
        const View view = find(window);
        if (view.width <= 0 || view.height <= 0) {
            return {};
        }
        const std::string region = std::to_string(view.x) + "," + std::to_string(view.y) + " " +
                                   std::to_string(view.width) + "x" +
                                   std::to_string(view.height);
        return fromPpm(outputOf("grim -t ppm -g '" + region + "' -").value_or(""));
    }

    void press(WindowId window, std::string_view keysym) override {
        if (!find(window).focused) {
            swaymsg("[con_id=" + std::to_string(window) + "] focus");
        }
        std::fprintf(keysIn_, "%.*s\n", static_cast<int>(keysym.size()), keysym.data());
        std::fflush(keysIn_);
        if (std::fgetc(keysDone_) != '\n') {
            throw std::runtime_error("the virtual keyboard could not press " +
                                     std::string(keysym));
        }
    }

    void resize(WindowId window, int width, int height) override {
        swaymsg("[con_id=" + std::to_string(window) + "] resize set width " +
                std::to_string(width) + " px height " + std::to_string(height) + " px");
    }

    void requestClose(WindowId window) override {
        swaymsg("[con_id=" + std::to_string(window) + "] kill");
    }

    // The scratchpad: the window is on no workspace, and sway shows no
    // output any of it. Shown again, it floats where it was, with the focus.
    void hide(WindowId window) override {
        swaymsg("[con_id=" + std::to_string(window) + "] move scratchpad");
    }

    void show(WindowId window) override {
        swaymsg("[con_id=" + std::to_string(window) + "] scratchpad show");
    }

    // The output's size in the compositor's units is whole at the usual
    // scales (1920 / 1.25, 1440 / 1.5...). The output as it was before is
    // taken first: the session's (tests/e2e/wayland/session sets it up),
    // which restoreOutput gives back.
    bool scaleOutput(double scale) override {
        if (!before_) {
            before_ = outputOf(
                "swaymsg -r -t get_outputs | jq -er '.[0] | \"resolution \\(.current_mode.width)x"
                "\\(.current_mode.height) scale \\(.scale) scale_filter \\(.scale_filter)\"'");
            if (!before_) {
                return false;
            }
            before_->erase(before_->find_last_not_of('\n') + 1);
        }
        char command[128];
        std::snprintf(command, sizeof command,
                      "swaymsg -q 'output * resolution 1920x1440 scale %g scale_filter linear'",
                      scale);
        return outputOf(command).has_value();
    }

    void restoreOutput() override {
        if (before_) {
            outputOf("swaymsg -q 'output * " + *before_ + "'");
        }
    }

    bool moveTo(WindowId window, int x, int y) override {
        return outputOf("swaymsg -q '[con_id=" + std::to_string(window) + "] move position " +
                        std::to_string(x) + " " + std::to_string(y) + "'")
            .has_value();
    }

private:
    template <typename Match>
    WindowId last(Match matches) {
        seen_ = views();
        WindowId found = 0;
        for (const View& view : seen_) {
            if (view.visible && matches(view)) {
                found = view.id;
            }
        }
        return found;
    }

    // The window as the last look at the tree saw it (its id was taken from
    // that look), else as the tree has it now.
    View find(WindowId window) {
        for (int look = 0; look < 2; ++look) {
            for (const View& view : seen_) {
                if (view.id == window) {
                    return view;
                }
            }
            seen_ = views();
        }
        return {};
    }

    void startKeyboard() {
        const char* tool = std::getenv("VIEW_E2E_KEYBOARD");
        const std::string path = tool != nullptr ? tool : VIEW_E2E_KEYBOARD;
        int keys[2], done[2];
        if (pipe2(keys, O_CLOEXEC) != 0 || pipe2(done, O_CLOEXEC) != 0) {
            throw std::runtime_error("cannot make pipes for the virtual keyboard");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, keys[0], 0);
        posix_spawn_file_actions_adddup2(&actions, done[1], 1);
        char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
        const int failed = posix_spawn(&keyboard_, path.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(keys[0]);
        close(done[1]);
        keysIn_ = fdopen(keys[1], "w");
        keysDone_ = fdopen(done[0], "r");
        if (failed != 0) {
            keyboard_ = -1;
            throw std::runtime_error("cannot start " + path);
        }
        if (std::fgetc(keysDone_) != '\n') {
            throw std::runtime_error(path + " could not add its keyboard");
        }
    }

    std::vector<View> seen_;
    // The output before the first scaleOutput: "resolution WxH scale S
    // scale_filter F", as swaymsg's output command takes it.
    std::optional<std::string> before_;
    pid_t keyboard_ = -1;
    std::FILE* keysIn_ = nullptr;
    std::FILE* keysDone_ = nullptr;
};

}  // namespace

std::unique_ptr<WindowDriver> connectSway() {
    if (std::getenv("SWAYSOCK") == nullptr || !outputOf("swaymsg -t get_version >/dev/null")) {
        throw std::runtime_error(
            "no sway session to drive (run the tests under tests/e2e/wayland/session)");
    }
    return std::make_unique<SwayDriver>();
}

}  // namespace e2e
