// GoogleTest's main for a test page. Under ASYNCIFY main returns to no one
// (the page's first call into it has long returned when the tests end), so
// the result leaves through endProcess, as the program's exit status does.
#include <gtest/gtest.h>

#include "view/platform.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    view::endProcess(RUN_ALL_TESTS());
}
