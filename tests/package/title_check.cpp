// A program that starts the game, started in a real window: it must show
// the game's title screen, and Escape must end it with status 0 and no
// output. PROGRAM is the game, or what starts it (an emulator, valgrind, a
// menu entry's command), given ARGs; VIEW_PATIENCE, a number above 1, lets
// every wait take that many times longer (harness: process.h).
//   title_check PROGRAM [ARG...]
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "process.h"
#include "screen.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: title_check PROGRAM [ARG...]\n");
        return 2;
    }
    const std::vector<std::string> args(argv + 2, argv + argc);
    try {
        e2e::ViewProcess view(args, {}, e2e::Expect::Window, argv[1]);
        e2e::ScreenRead last;
        if (e2e::waitForScreen(view, {e2e::titleScreen()}, &last) != 0) {
            std::fprintf(stderr, "the title screen never appeared; the window showed\n%s\n",
                         last.text.c_str());
            for (const std::string& fault : last.faults) {
                std::fprintf(stderr, "  %s\n", fault.c_str());
            }
            return 1;
        }
        view.press("Escape");
        const auto wait = e2e::patient(std::chrono::seconds(10));
        std::optional<e2e::Ending> ending = view.waitForExit(std::chrono::seconds(10));
        if (!ending) {
            std::fprintf(stderr, "still running %lld ms after Escape (killed)\n",
                         static_cast<long long>(wait.count()));
            return 1;
        }
        if (!ending->exited || ending->code != 0 || !ending->out.empty() || !ending->err.empty()) {
            std::fprintf(stderr, "%s %d, stdout \"%s\", stderr \"%s\"\n",
                         ending->exited ? "exit status" : "killed by signal", ending->code,
                         ending->out.c_str(), ending->err.c_str());
            return 1;
        }
        std::printf("title screen shown, Escape: exit status 0\n");
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
