/*
 * Add carries the matched string across calls, so all rows form one code stream; Output packs each
 * code at the current width into 255-byte sub-blocks that FlushBlock appends to out. Finish must
 * come last: it emits the pending code, the end code, the partial byte and the empty block.
 */
#include "export/LzwEncoder.h"

#include <algorithm>

namespace {
// The top bits of the product pick one of 16,384 slots; at most 3,837 entries exist before a
// reset, so probe runs stay short.
inline std::uint32_t Slot(std::uint32_t key, int bits) { return (key * 2654435761u) >> (32 - bits); }
}  // namespace

LzwEncoder::LzwEncoder(std::vector<std::uint8_t>& out)
    : out_(out), keys_(std::size_t(1) << kHashBits), codes_(std::size_t(1) << kHashBits) {
    Output(kClearCode);
}

void LzwEncoder::ResetTable() {
    // Only keys are cleared; a code is read only where its key matches, so stale codes are never
    // seen.
    std::fill(keys_.begin(), keys_.end(), 0);
    nextCode_ = kFirstFreeCode;
    codeSize_ = 9;
}

void LzwEncoder::Add(const std::uint8_t* indices, std::size_t count) {
    constexpr std::uint32_t mask = (1u << kHashBits) - 1;
    std::size_t i = 0;
    if (current_ < 0 && count > 0) current_ = indices[i++];
    for (; i < count; ++i) {
        const std::uint8_t index = indices[i];
        // The +1 keeps every real key from being 0, the empty marker.
        const std::uint32_t key = (std::uint32_t(current_) << 8 | index) + 1;
        std::uint32_t slot = Slot(key, kHashBits);
        while (keys_[slot] != 0 && keys_[slot] != key) slot = (slot + 1) & mask;
        if (keys_[slot] == key) {
            current_ = codes_[slot];
            continue;
        }
        Output(current_);
        // At the limit the string is sent but not added, and the clear code goes out at the old
        // width before ResetTable returns to 9 bits.
        if (nextCode_ >= kCodeLimit) {
            Output(kClearCode);
            ResetTable();
        } else {
            keys_[slot] = key;
            codes_[slot] = std::uint16_t(nextCode_++);
        }
        current_ = index;
    }
}

void LzwEncoder::Output(int code) {
    bits_ |= std::uint32_t(code) << bitCount_;
    bitCount_ += codeSize_;
    while (bitCount_ >= 8) {
        block_[blockSize_++] = std::uint8_t(bits_);
        if (blockSize_ == 255) FlushBlock();
        bits_ >>= 8;
        bitCount_ -= 8;
    }
    // The reader adds its entry one code later, so the width grows after this code.
    if (nextCode_ >= (1 << codeSize_) && codeSize_ < 12) ++codeSize_;
}

void LzwEncoder::FlushBlock() {
    if (blockSize_ == 0) return;
    out_.push_back(std::uint8_t(blockSize_));
    out_.insert(out_.end(), block_, block_ + blockSize_);
    blockSize_ = 0;
}

void LzwEncoder::Finish() {
    if (current_ >= 0) Output(current_);
    Output(kEndCode);
    if (bitCount_ > 0) {
        block_[blockSize_++] = std::uint8_t(bits_);
        bits_ = 0;
        bitCount_ = 0;
    }
    FlushBlock();
    out_.push_back(0);
}
