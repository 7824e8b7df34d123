/*
 * Maps private anonymous pages for SystemMemoryBlock and unmaps them when they are replaced or
 * destroyed.
 */
#include "platform/SystemMemory.h"

#include <sys/mman.h>

namespace platform {

SystemMemoryBlock::~SystemMemoryBlock() {
    if (bytes_) ::munmap(bytes_, size_);
}

bool SystemMemoryBlock::Reserve(std::size_t size) {
    if (size <= size_) return true;
    // The old block is unmapped first, so a failed map leaves the block empty.
    if (bytes_) ::munmap(bytes_, size_);
    bytes_ = nullptr;
    size_ = 0;
    void* block = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return false;
    bytes_ = static_cast<std::uint8_t*>(block);
    size_ = size;
    return true;
}

}  // namespace platform
