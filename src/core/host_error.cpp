/*
 * Gives each HostError its name as a view of a string literal, valid for the whole process.
 */
#include "view/host_error.h"

namespace view {

// writeErrorLine copies the name into a 32-byte line beside 8 bytes of its own, so a name can have
// at most 24 characters.
std::string_view hostErrorName(HostError error) {
    switch (error) {
        case HostError::EmptyInitFlags: return "EmptyInitFlags";
        case HostError::SdlError: return "SdlError";
        case HostError::OutOfMemory: return "OutOfMemory";
        case HostError::LuaError: return "LuaError";
        case HostError::LuaRuntime: return "LuaRuntime";
        case HostError::LuaMsgHandler: return "LuaMsgHandler";
    }
    return "SdlError";  // unreachable: every enumerator is handled above
}

}  // namespace view
