#pragma once
// GIF's variable-length LZW for 8-bit indices: a clear code first, codes of 9 to
// 12 bits packed least significant bit first, a new clear code when the next
// free code would be 4,095, the end code last, in data sub-blocks of at most
// 255 bytes followed by a block of length 0.
#include <cstdint>
#include <vector>

class LzwEncoder {
public:
    // Appends the sub-blocks to out, which the caller may empty between calls.
    explicit LzwEncoder(std::vector<std::uint8_t>& out);

    void Add(const std::uint8_t* indices, std::size_t count);
    // Writes the last code, the end code and the closing blocks.
    void Finish();

private:
    static constexpr int kClearCode = 256;
    static constexpr int kEndCode = 257;
    static constexpr int kFirstFreeCode = 258;
    static constexpr int kCodeLimit = 4095;
    static constexpr int kHashBits = 14;

    void Output(int code);
    void ResetTable();
    void FlushBlock();

    std::vector<std::uint8_t>& out_;
    // The string table: open addressing over (prefix code, next index).
    std::vector<std::uint32_t> keys_;  // key + 1, 0 for an empty slot
    std::vector<std::uint16_t> codes_;
    int nextCode_ = kFirstFreeCode;
    int codeSize_ = 9;
    int current_ = -1;  // code of the string matched so far; -1 before the first index
    std::uint32_t bits_ = 0;
    int bitCount_ = 0;
    std::uint8_t block_[255];
    int blockSize_ = 0;
};
