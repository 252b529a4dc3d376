// The error names shared by the whole program. Fallible operations return
// their result or one of these; the entry point prints the name.
#pragma once

#include <expected>
#include <string_view>

namespace view {

enum class HostError : int {
    EmptyInitFlags = 1,
    SdlError = 2,
    OutOfMemory = 3,
    LuaError = 4,
    LuaRuntime = 5,
    LuaMsgHandler = 6,
};

template <typename T>
using Result = std::expected<T, HostError>;
using Status = std::expected<void, HostError>;

inline std::unexpected<HostError> fail(HostError error) {
    return std::unexpected(error);
}

// The name exactly as the error line prints it.
std::string_view hostErrorName(HostError error);

}  // namespace view
