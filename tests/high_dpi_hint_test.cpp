// The Wayland scaling hint the Linux platform file leaves for SDL before
// SDL_Init: sdl2-compat sets its own default inside SDL_Init, at a normal
// priority, which must not replace the program's "0"; a user's
// SDL_VIDEO_WAYLAND_SCALE_TO_DISPLAY, which SDL reads itself, is left to
// decide.
#include <SDL.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "view/platform.h"

namespace {

constexpr const char* kHint = "SDL_VIDEO_WAYLAND_SCALE_TO_DISPLAY";

class HighDpiHint : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* value = getenv(kHint)) {
            saved_ = value;
        }
    }
    void TearDown() override {
        if (saved_) {
            setenv(kHint, saved_->c_str(), 1);
        } else {
            unsetenv(kHint);
        }
        SDL_ResetHint(kHint);
    }

    // The hint as SDL reads it once the program has prepared it and a later
    // default, as sdl2-compat's, has been set over it.
    static std::string leftAfterADefault() {
        SDL_ResetHint(kHint);
        view::prepareHighDpi();
        SDL_SetHint(kHint, "1");
        const char* value = SDL_GetHint(kHint);
        return value != nullptr ? value : "unset";
    }

private:
    std::optional<std::string> saved_;
};

TEST_F(HighDpiHint, IsZeroWhateverIsSetLaterUnlessTheUserSetTheVariable) {
    const struct {
        const char* variable;  // null: unset
        const char* left;
    } cases[] = {
        {nullptr, "0"},
        {"1", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variable != nullptr ? c.variable : "unset");
        if (c.variable != nullptr) {
            setenv(kHint, c.variable, 1);
        } else {
            unsetenv(kHint);
        }
        EXPECT_EQ(leftAfterADefault(), c.left);
    }
}

}  // namespace
