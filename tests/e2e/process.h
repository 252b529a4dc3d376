// Runs the shipped `view` program as a child process and drives its window
// the way a user and a window manager would, through the window driver of
// the display the tests run on (window_driver.h): real key presses,
// screenshots, resizing and the desktop's close request.
#pragma once

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "window_driver.h"

namespace e2e {

using namespace std::chrono_literals;

// How much longer than on this machine the program may take for anything a
// test waits for: VIEW_E2E_PATIENCE times, the build's (1, or more for a
// program run under an emulator, where drawing its first frames takes
// seconds), and VIEW_PATIENCE times when the environment sets it to a number
// above 1 (a program run under valgrind). Every wait of the harness (a
// window, a screen, an exit) is stretched by it.
#ifndef VIEW_E2E_PATIENCE
#define VIEW_E2E_PATIENCE 1
#endif
std::chrono::milliseconds patient(std::chrono::milliseconds wait);

// Everything a file holds, read from its start (a child's captured output).
std::string readAll(std::FILE* file);

// The program the tests start: VIEW_E2E_PROGRAM, or "" when it is not set.
std::string programUnderTest();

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

// Where the child's standard error goes: to a file read when it ends, or to
// a pipe whose reading end is already closed (nobody reads the error line).
enum class ErrorOutput { Captured, ReaderGone };

class ViewProcess {
public:
    // Starts `program` with these arguments and environment changes and,
    // unless told not to, waits until its window is shown. Throws
    // std::runtime_error when the program cannot be started or shows no
    // window within the timeout.
    explicit ViewProcess(const std::vector<std::string>& args = {},
                         const Environment& environment = {}, Expect expect = Expect::Window,
                         const std::string& program = programUnderTest(),
                         ErrorOutput errorOutput = ErrorOutput::Captured);
    ~ViewProcess();  // kills the child if it still runs
    ViewProcess(const ViewProcess&) = delete;
    ViewProcess& operator=(const ViewProcess&) = delete;

    pid_t pid() const {
        return pid_;
    }
    WindowDriver& driver() const {
        return *driver_;
    }

    // The window as the display system holds it now.
    std::vector<std::string> names() const;
    std::pair<int, int> size() const;
    std::optional<bool> resizable() const;
    Capture capture() const;  // of the client area; empty when it cannot be read

    // One press and release per character: letters, digits and ' ' (Space).
    void type(std::string_view keys);
    // One press and release of the key with this X keysym name ("Escape").
    void press(std::string_view keysym);
    void resize(int width, int height);
    bool moveTo(int x, int y);  // where the display system places windows
    void requestClose();  // what the desktop sends when the user closes it
    // As the desktop hides the window and shows it again (the driver's hide
    // and show); while hidden, keys go to the hidden window.
    void hide();
    void show();
    // The times the process's main thread has waited (its voluntary context
    // switches): each frame of the key wait, each sleep and each wait for an
    // event is one or more, a wait that goes on none.
    unsigned long waits() const;
    void sendSignal(int signal);

    // Waits for the child to end; nothing when it still runs after the timeout
    // (it is then killed, so that nothing is left behind).
    std::optional<Ending> waitForExit(std::chrono::milliseconds timeout = 10s);

    // What the child has written to standard output so far.
    std::string output() const;

    // Whether the child still runs; once it has ended, how it ended.
    bool running() const;
    const std::optional<Ending>& ending() const {
        return ending_;
    }

private:
    void start(const std::string& program, const std::vector<std::string>& args,
               const Environment& environment, Expect expect, ErrorOutput errorOutput);
    void release();
    WindowId window() const;
    WindowId findWindow(std::chrono::milliseconds timeout) const;
    void reap(int status) const;

    std::unique_ptr<WindowDriver> driver_;
    WindowId hidden_ = 0;  // the window while it is hidden
    pid_t pid_ = -1;
    mutable bool reaped_ = false;
    std::FILE* out_ = nullptr;
    std::FILE* err_ = nullptr;
    mutable std::optional<Ending> ending_;
};

}  // namespace e2e
