#include "view/program.h"

#include "view/vm_host.h"

namespace view {

int runProgram(std::string_view script) {
    Status status = startUp();
    if (status) {
        status = createVm(processDisplay, shutdown);
    }
    if (status) {
        status = runScript(script);
    }
    if (status) {
        shutdown();
        return 0;
    }
    // From the display on, a failure releases nothing: the process ends now.
    writeErrorLine(status.error());
    return 1;
}

}  // namespace view
