#include "program.h"

#include <gtest/gtest.h>
#include <lualib.h>

#include "faults.h"
#include "view/controller_keys.h"
#include "view/lifecycle.h"
#include "view/program.h"
#include "view/vm_host.h"

namespace test {

void startProgram() {
    ASSERT_TRUE(view::startUp().has_value()) << SDL_GetError();
    ASSERT_TRUE(view::createVm(view::processDisplay, view::shutdown).has_value());
}

void endProgram(bool shutdownRan) {
    if (!shutdownRan) {
        view::shutdown();
    }
    view::lifecycle = {};
    view::processDisplay = {};
    view::vmState = nullptr;
    view::controllers = {};
    resetFaults();
}

view::Status runLuau(std::string_view source) {
    return view::runScript(source);
}

void stopScript(const std::string& why) {
    luaL_error(view::vmState, "%s", why.c_str());
}

namespace {

// The window events the desktop sends the test's window (mapped, exposed,
// focused...) come when the desktop gets round to them, under load well
// into a test: each would have the key wait draw the window again. Those a
// test posts itself name no window.
int dropTheDesktopsWindowEvents(void*, SDL_Event* event) {
    return event->type == SDL_WINDOWEVENT && event->window.windowID != 0 ? 0 : 1;
}

}  // namespace

void ProgramTest::SetUp() {
    resetFaults();
    startProgram();
    SDL_SetEventFilter(dropTheDesktopsWindowEvents, nullptr);
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

void ProgramTest::TearDown() {
    SDL_SetEventFilter(nullptr, nullptr);
    endProgram();
}

void ProgramTest::run(std::string_view source) {
    view::Status status = runLuau(source);
    std::string message = record.messageBoxes.empty() ? "" : record.messageBoxes.back().message;
    ASSERT_TRUE(status.has_value()) << source << "\n" << message;
}

}  // namespace test
