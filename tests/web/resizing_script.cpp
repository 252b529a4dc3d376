// view with a script that changes the grid's size after a key, as scripts
// may: the page's canvas follows it with no frame shown blank between.
#include "view/platform.h"
#include "view/program.h"

int main(int, char**) {
    view::endProcess(view::runProgram(
        "locate(1, 1, 'small')\n"
        "getkey()\n"
        "resize(30, 4)\n"
        "locate(1, 1, 'large')\n"
        "getkey()\n"));
}
