// The seam's stand-ins for POSIX's descriptor calls (not on Windows, whose
// platform file makes none of them).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>

#include "faults.h"

namespace {

// Whether the next call is to fail, by the queue of errno values given.
bool failsNext(std::vector<int>& errors) {
    if (errors.empty()) {
        return false;
    }
    const int error = errors.front();
    errors.erase(errors.begin());
    errno = error;
    return error != 0;
}

}  // namespace

extern "C" {

int __real_open(const char*, int, ...);
int __real_dup2(int, int);

int __wrap_open(const char* path, int flags, ...) {
    if (failsNext(test::faults.openErrors)) {
        return -1;
    }
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list arguments;
        va_start(arguments, flags);
        mode = static_cast<mode_t>(va_arg(arguments, int));
        va_end(arguments);
    }
    return __real_open(path, flags, mode);
}

int __wrap_dup2(int from, int to) {
    if (failsNext(test::faults.dup2Errors)) {
        return -1;
    }
    return __real_dup2(from, to);
}

}  // extern "C"
