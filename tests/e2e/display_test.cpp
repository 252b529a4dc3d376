// Starting the shipped program where no window can be shown: over ssh with no
// X forwarding, from a service, or after the X server has gone. SDL would
// fall back to a video driver that shows nothing, and the game would wait
// for ever for keys that cannot come.
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "process.h"

namespace e2e {
namespace {

// A display number no server listens on.
std::string goneDisplay() {
    for (int n = 90;; ++n) {
        if (!std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n))) {
            return ":" + std::to_string(n);
        }
    }
}

// An empty runtime directory, as a login session without Wayland has.
class RuntimeDirectory {
public:
    RuntimeDirectory() {
        char name[] = "/tmp/view-runtime-XXXXXX";
        path_ = mkdtemp(name) != nullptr ? name : "";
    }
    ~RuntimeDirectory() {
        if (!path_.empty()) {
            rmdir(path_.c_str());
        }
    }
    const std::string& path() const {
        return path_;
    }

private:
    std::string path_;
};

struct Place {
    const char* name;
    bool display;          // DISPLAY names a server that is gone (else unset)
    bool runtimeDirectory; // XDG_RUNTIME_DIR is set (else unset)
    const char* driver = nullptr;  // SDL_VIDEODRIVER's value (null: unset)
};

void PrintTo(const Place& place, std::ostream* out) {
    *out << place.name;
}

class NoDisplay : public testing::TestWithParam<Place> {};

TEST_P(NoDisplay, EndsAtOnceWithSdlErrorAndNothingElse) {
    const Place& place = GetParam();
    RuntimeDirectory runtime;
    ASSERT_FALSE(runtime.path().empty());
    ViewProcess view({},
                     {{"DISPLAY", place.display ? std::optional(goneDisplay()) : std::nullopt},
                      {"XDG_RUNTIME_DIR",
                       place.runtimeDirectory ? std::optional(runtime.path()) : std::nullopt},
                      {"WAYLAND_DISPLAY", std::nullopt},
                      {"SDL_VIDEODRIVER",
                       place.driver ? std::optional<std::string>(place.driver) : std::nullopt}},
                     Expect::NoWindow);
    // Bounded so that a program that runs on invisibly fails here, not at
    // the suite's timeout.
    std::optional<Ending> ending = view.waitForExit(5s);
    ASSERT_TRUE(ending) << "view was still running after 5 s (killed)";
    EXPECT_TRUE(ending->exited);
    EXPECT_EQ(ending->code, 1);
    EXPECT_EQ(ending->err, "error: SdlError\n") << "the program's line alone";
    EXPECT_EQ(ending->out, "");
}

INSTANTIATE_TEST_SUITE_P(Startup, NoDisplay,
                         testing::Values(Place{"NoDisplayVariable", false, true},
                                         Place{"ServerGone", true, true},
                                         Place{"NoDisplayNoRuntimeDirectory", false, false},
                                         // SDL takes an empty value as unset.
                                         Place{"EmptyDriverNoDisplayNoRuntimeDirectory", false, false, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Startup, AnInvisibleDriverAskedForByTheUserIsUsed) {
    // (Without the Wayland session's word to Mesa that this machine has no
    // GPU: SDL 3's offscreen driver picks its EGL device itself, and Mesa
    // warns on standard error when told to force software there.)
    ViewProcess view({},
                     {{"DISPLAY", std::nullopt},
                      {"SDL_VIDEODRIVER", "offscreen"},
                      {"LIBGL_ALWAYS_SOFTWARE", std::nullopt}},
                     Expect::NoWindow);
    // It starts and waits for keys; a signal ends it as a closed window would.
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(view.running()) << "stderr: " << (view.ending() ? view.ending()->err : "");
    view.sendSignal(SIGTERM);
    std::optional<Ending> ending = view.waitForExit(5s);
    ASSERT_TRUE(ending) << "view was still running 5 s after SIGTERM (killed)";
    EXPECT_TRUE(ending->exited);
    EXPECT_EQ(ending->code, 0);
    EXPECT_EQ(ending->err, "");
    EXPECT_EQ(ending->out, "");
}

}  // namespace
}  // namespace e2e
