#include "view/vm_alloc.h"

namespace view {

void* vmAlloc(void* userData, void* block, std::size_t oldSize, std::size_t newSize) {
    HostAllocator* allocator = static_cast<VmAllocContext*>(userData)->allocator;
    if (newSize == 0) {
        if (block != nullptr && oldSize > 0) {
            releaseBlock(allocator, block, oldSize, kVmAlignment);
        }
        return nullptr;
    }
    // A block of old size 0 holds nothing to keep: the VM gets a fresh one.
    if (block == nullptr || oldSize == 0) {
        return allocateBlock(allocator, newSize, kVmAlignment);
    }
    return reallocateBlock(allocator, block, oldSize, newSize, kVmAlignment);
}

}  // namespace view
