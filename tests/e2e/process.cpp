/*
 * Starts the program under test with its output sent to temporary files, then polls for its
 * window, passes input to the window driver and collects how the program ended. Calls that act on
 * the window look it up first, waiting a while for it if need be. The child is reaped once, by
 * whichever poll first sees that it has ended; from then on the reaped flag keeps its process id
 * from being waited for again, and its output is kept with its exit status.
 */
#include "process.h"

#include <fstream>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

std::chrono::milliseconds patient(std::chrono::milliseconds wait) {
    // Read from the environment once, at the first call. The whole text must be a number above 1,
    // or the factor stays 1: "20" turns a 10 s wait into 200 s when the build's factor is 1, while
    // "20x" and "0.5" change nothing.
    static const double given = [] {
        const char* text = std::getenv("VIEW_PATIENCE");
        char* end = nullptr;
        const double value = text != nullptr ? std::strtod(text, &end) : 1;
        return text != nullptr && end != text && *end == '\0' && value > 1 ? value : 1.0;
    }();
    return std::chrono::milliseconds(
        static_cast<long long>(static_cast<double>(wait.count()) * VIEW_E2E_PATIENCE * given));
}

std::string readAll(std::FILE* file) {
    std::string text;
    // Rewinding moves the file offset, which a running child shares through its inherited
    // descriptor, so this is for files nobody is still writing; output() reads without moving it.
    std::rewind(file);
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
        text.append(buffer, n);
    }
    return text;
}

std::string programUnderTest() {
    const char* program = std::getenv("VIEW_E2E_PROGRAM");
    return program != nullptr ? program : "";
}

ViewProcess::ViewProcess(const std::vector<std::string>& args, const Environment& environment,
                         Expect expect, const std::string& program, ErrorOutput errorOutput) {
    // A constructor that throws gets no destructor call, so whatever start() had already acquired,
    // a running child included, must be released here.
    try {
        start(program, args, environment, expect, errorOutput);
    } catch (...) {
        release();
        throw;
    }
}

ViewProcess::~ViewProcess() {
    release();
}

void ViewProcess::start(const std::string& program, const std::vector<std::string>& args,
                        const Environment& environment, Expect expect, ErrorOutput errorOutput) {
    if (program.empty()) {
        throw std::runtime_error("no program to test: set VIEW_E2E_PROGRAM to its path");
    }
    // Connected before the child starts: an X server that resets when its
    // last client leaves then stays up for the child.
    driver_ = connectWindowDriver();

    out_ = std::tmpfile();
    err_ = std::tmpfile();
    if (out_ == nullptr || err_ == nullptr) {
        throw std::runtime_error("cannot create files for the child's output");
    }
    // A pipe's writing end, for a child whose error line nobody reads.
    int pipeEnds[2] = {-1, -1};
    if (errorOutput == ErrorOutput::ReaderGone) {
        // Close-on-exec keeps the pipe's own descriptors out of the child; the copy that dup2
        // makes as descriptor 2 does not carry the flag and stays open there.
        if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
            throw std::runtime_error("cannot make a pipe for the child's standard error");
        }
        // Closed before the child exists, so even its first write to standard error finds no
        // reader.
        close(pipeEnds[0]);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fileno(out_), 1);
    posix_spawn_file_actions_adddup2(
        &actions, errorOutput == ErrorOutput::ReaderGone ? pipeEnds[1] : fileno(err_), 2);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<std::string> variables;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        variables.emplace_back(*variable);
    }
    for (const auto& [name, value] : environment) {
        // The "=" is part of the match, so changing PATH leaves a variable such as PATHEXT alone.
        // Removing the old entry first also keeps a name from appearing twice when a new value is
        // added.
        std::erase_if(variables, [&](const std::string& v) { return v.starts_with(name + "="); });
        if (value) {
            variables.push_back(name + "=" + *value);
        }
    }
    // The pointers are taken only once the list of variables is final: adding or erasing an entry
    // could move the strings they point into.
    std::vector<char*> envp;
    for (std::string& variable : variables) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    // A program named without a directory is looked for on PATH.
    int failed = posix_spawnp(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (pipeEnds[1] >= 0) {
        close(pipeEnds[1]);
    }
    if (failed != 0) {
        // After a failed spawn the id holds nothing reliable; -1 keeps release() from signalling
        // some other process.
        pid_ = -1;
        throw std::runtime_error("cannot start " + program);
    }
    if (expect == Expect::Window) {
        findWindow(15s);
    }
}

void ViewProcess::release() {
    // Once a child has been waited for, the system may give its id to another process, so only an
    // unreaped child is killed. The wait after the kill leaves no zombie behind.
    if (pid_ > 0 && !reaped_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (out_ != nullptr) {
        std::fclose(out_);
    }
    if (err_ != nullptr) {
        std::fclose(err_);
    }
    driver_.reset();
}

// The child's window, looked up each time: SDL may replace the first window
// it shows with a new one (when the renderer needs other window flags), and
// the one that shows the frame is the one to read and drive.
WindowId ViewProcess::window() const {
    // A hidden window is not looked up again: the id remembered by hide() is used until show()
    // clears it.
    if (hidden_ != 0) {
        return hidden_;
    }
    if (WindowId shown = driver_->windowOf(pid_)) {
        return shown;
    }
    return findWindow(5s);
}

WindowId ViewProcess::findWindow(std::chrono::milliseconds timeout) const {
    const auto deadline = Clock::now() + patient(timeout);
    while (Clock::now() < deadline) {
        int status;
        // Checked on every round, so a child that dies at startup is reported at once with its
        // error output instead of using up the timeout.
        if (!reaped_ && waitpid(pid_, &status, WNOHANG) == pid_) {
            reap(status);
        }
        if (reaped_) {
            throw std::runtime_error("view ended before showing a window; stderr: " +
                                     (ending_ ? ending_->err : std::string()));
        }
        if (WindowId shown = driver_->windowOf(pid_)) {
            return shown;
        }
        std::this_thread::sleep_for(10ms);
    }
    throw std::runtime_error("view showed no window within the timeout");
}

std::vector<std::string> ViewProcess::names() const {
    return driver_->names(window());
}

std::pair<int, int> ViewProcess::size() const {
    return driver_->size(window());
}

std::optional<bool> ViewProcess::resizable() const {
    return driver_->resizable(window());
}

Capture ViewProcess::capture() const {
    // Unlike the other window calls this neither waits nor throws when no window is shown: it
    // returns an empty capture, so a polling caller can simply try again.
    const WindowId shown = driver_->windowOf(pid_);
    return shown != 0 ? driver_->capture(shown) : Capture{};
}

void ViewProcess::type(std::string_view keys) {
    for (char key : keys) {
        press(key == ' ' ? std::string("space") : std::string(1, key));
    }
}

void ViewProcess::press(std::string_view keysym) {
    driver_->press(window(), keysym);
}

void ViewProcess::resize(int width, int height) {
    driver_->resize(window(), width, height);
}

bool ViewProcess::moveTo(int x, int y) {
    return driver_->moveTo(window(), x, y);
}

void ViewProcess::requestClose() {
    driver_->requestClose(window());
}

void ViewProcess::hide() {
    const WindowId shown = window();
    driver_->hide(shown);
    // Recorded after the driver's call, so if that throws, later calls still look the window up.
    hidden_ = shown;
}

void ViewProcess::show() {
    const WindowId shown = hidden_;
    hidden_ = 0;
    driver_->show(shown);
}

unsigned long ViewProcess::waits() const {
    // The kernel's per-process status file has one "name: value" line per field; stoul skips the
    // blanks before the number. Once the process is gone the file cannot be read and the result is
    // 0.
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(status, line);) {
        constexpr std::string_view kName = "voluntary_ctxt_switches:";
        if (line.starts_with(kName)) {
            return std::stoul(line.substr(kName.size()));
        }
    }
    return 0;
}

void ViewProcess::sendSignal(int signal) {
    kill(pid_, signal);
}

// Called with a status that waitpid has just returned, so the child can write no more and its
// files can be rewound and read whole. It is const because polls such as running() reach it, hence
// the mutable members.
void ViewProcess::reap(int status) const {
    reaped_ = true;
    Ending ending;
    ending.exited = WIFEXITED(status);
    ending.code = ending.exited ? WEXITSTATUS(status) : WTERMSIG(status);
    ending.out = readAll(out_);
    ending.err = readAll(err_);
    ending_ = std::move(ending);
}

std::string ViewProcess::output() const {
    // Read at offsets of its own: the child writes through the same open
    // file, whose offset a read would move.
    std::string text;
    char buffer[4096];
    for (ssize_t n;
         (n = pread(fileno(out_), buffer, sizeof buffer, static_cast<off_t>(text.size()))) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

bool ViewProcess::running() const {
    int status;
    if (!reaped_ && waitpid(pid_, &status, WNOHANG) == pid_) {
        reap(status);
    }
    return !reaped_;
}

std::optional<Ending> ViewProcess::waitForExit(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + patient(timeout);
    // The exit is tested before the deadline, so a child that has ended by the last round still
    // counts as ended. If an earlier poll reaped it, the stored ending is returned at once.
    while (!reaped_) {
        int status;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            reap(status);
        } else if (Clock::now() >= deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            // Marked reaped with no ending stored: a child killed for overrunning is no longer
            // running, yet ending() stays empty.
            reaped_ = true;
            return std::nullopt;
        } else {
            std::this_thread::sleep_for(5ms);
        }
    }
    return ending_;
}

}  // namespace e2e
