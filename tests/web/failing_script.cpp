// view with a script that fails at once: start-up, the "Runtime Error" box,
// the error line and exit status 1, as the real program gives them.
#include "view/platform.h"
#include "view/program.h"

int main(int, char**) {
    view::endProcess(view::runProgram("error('shown for real')"));
}
