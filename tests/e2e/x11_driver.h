// Runs the shipped `view` program as a child process and drives its window
// the way a user and a window manager would: real key presses through XTest,
// screenshots, resizing and the WM_DELETE_WINDOW close request.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "capture.h"

struct _XDisplay;  // Xlib's Display

namespace e2e {

using namespace std::chrono_literals;

// How much longer than on this machine the program may take for anything a
// test waits for: VIEW_E2E_PATIENCE times (1, or more for a program run
// under an emulator, where drawing its first frames takes seconds). Every
// wait of the harness (a window, a screen, an exit) is stretched by it.
#ifndef VIEW_E2E_PATIENCE
#define VIEW_E2E_PATIENCE 1
#endif
constexpr std::chrono::milliseconds patient(std::chrono::milliseconds wait) {
    return wait * VIEW_E2E_PATIENCE;
}

// Everything a file holds, read from its start (a child's captured output).
std::string readAll(std::FILE* file);

// How the child ended.
struct Ending {
    bool exited = false;  // false: killed by a signal
    int code = 0;         // the exit status, or the signal number
    std::string out;      // everything it wrote to standard output
    std::string err;      // and to standard error
};

// Changes to the environment the child gets: a value sets the variable,
// none removes it.
using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;

enum class Expect { Window, NoWindow };

class ViewSession {
public:
    // Starts `view` with these arguments and environment changes and, unless
    // told not to, waits until its window is mapped. Throws std::runtime_error
    // when the program cannot be started or shows no window within the timeout.
    explicit ViewSession(const std::vector<std::string>& args = {},
                         const Environment& environment = {}, Expect expect = Expect::Window);
    ~ViewSession();  // kills the child if it still runs
    ViewSession(const ViewSession&) = delete;
    ViewSession& operator=(const ViewSession&) = delete;

    pid_t pid() const {
        return pid_;
    }

    // Window properties as the X server holds them now.
    std::string netWmName() const;  // _NET_WM_NAME (UTF-8)
    std::string wmName() const;     // WM_NAME
    std::pair<int, int> size() const;
    bool resizable() const;  // by its WM_NORMAL_HINTS: no fixed size for a window manager
    Capture capture() const;  // of the client area; empty when it cannot be read

    // One press and release per character: letters, digits and ' ' (Space).
    void type(std::string_view keys);
    void pressKeysym(unsigned long keysym);
    void resize(int width, int height);
    void requestClose();  // what a window manager sends when the user closes it
    void sendSignal(int signal);

    // Waits for the child to end; nothing when it still runs after the timeout
    // (it is then killed, so that nothing is left behind).
    std::optional<Ending> waitForExit(std::chrono::milliseconds timeout = 10s);

    // Whether the child still runs; once it has ended, how it ended.
    bool running() const;
    const std::optional<Ending>& ending() const {
        return ending_;
    }

private:
    void start(const std::vector<std::string>& args, const Environment& environment,
               Expect expect);
    void release();
    unsigned long window() const;
    unsigned long findWindow(std::chrono::milliseconds timeout) const;
    std::string property(const char* name, const char* type) const;
    void reap(int status) const;

    ::_XDisplay* display_ = nullptr;
    mutable unsigned long window_ = 0;
    pid_t pid_ = -1;
    mutable bool reaped_ = false;
    std::FILE* out_ = nullptr;
    std::FILE* err_ = nullptr;
    mutable std::optional<Ending> ending_;
};

}  // namespace e2e
