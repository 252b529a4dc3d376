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
    // In place or moved by the allocator; null leaves the block with the VM.
    return resizeBlock(allocator, block, oldSize, newSize, kVmAlignment);
}

}  // namespace view
