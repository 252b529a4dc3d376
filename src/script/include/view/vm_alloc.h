// The Luau VM's allocation function over the host allocator.
#pragma once

#include <cstddef>

#include "view/host_allocator.h"

namespace view {

// All VM memory is 16-byte aligned, so any value the VM stores is aligned.
inline constexpr std::size_t kVmAlignment = 16;

// The user data the VM hands back to vmAlloc: which allocator to use.
struct VmAllocContext {
    HostAllocator* allocator;
};

// lua_Alloc over the allocator in `userData` (a VmAllocContext).
void* vmAlloc(void* userData, void* block, std::size_t oldSize, std::size_t newSize);

}  // namespace view
