// view: a text-mode console running its built-in game. It takes no arguments.
#include "view/assets.h"
#include "view/platform.h"
#include "view/program.h"

int main(int, char**) {
    view::endProcess(view::runProgram({view::builtinScript, view::builtinScriptSize}));
}
