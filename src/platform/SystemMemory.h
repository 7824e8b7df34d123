#pragma once
// Blocks of memory taken straight from the system and given back to it when they
// are freed. The allocator may keep a freed large block (it raises its thresholds
// after freeing one) and so keep it resident; such a block then adds to the next
// one instead of making room for it.
#include <cstddef>
#include <cstdint>

namespace platform {

class SystemMemoryBlock {
public:
    SystemMemoryBlock() = default;
    ~SystemMemoryBlock();
    SystemMemoryBlock(const SystemMemoryBlock&) = delete;
    SystemMemoryBlock& operator=(const SystemMemoryBlock&) = delete;

    // Makes the block hold at least `size` bytes: a larger block replaces it (its
    // bytes are not kept; a new block starts with zeros). False when the system
    // has no memory for it; the block is empty then.
    bool Reserve(std::size_t size);
    std::uint8_t* Bytes() const { return bytes_; }

private:
    std::uint8_t* bytes_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace platform
