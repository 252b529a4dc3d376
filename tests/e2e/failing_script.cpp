// view with a script that fails at once: start-up, the "Runtime Error" box,
// the error line and exit status 1, as the real program gives them, ended as
// the program's main() ends it. One source, built for each system whose
// suite shows the box: Linux's end-to-end tests, Windows' under Wine
// (wine/), the browser's page (tests/web).
#include "view/platform.h"
#include "view/program.h"

int main(int, char**) {
    view::endProcess(view::runProgram("error('shown for real')"));
}
