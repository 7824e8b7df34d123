#pragma once
// TFileStream: a file created (or emptied) and written in pieces, as the class
// library's file stream in create mode, with its errors.
#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace platform {

class TFileStream {
public:
    // Creates the file, or empties it if it exists; raises "Cannot create file"
    // with the system's reason. `expectedSize` lets the file system reserve the
    // file's space at once, which spares reserving it piece by piece; only a hint:
    // the file holds what is written, and where space runs out the writes still
    // go as far as they can.
    explicit TFileStream(const std::filesystem::path& fileName, std::uint64_t expectedSize = 0);
    ~TFileStream();
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    // Writes all `count` bytes or raises "Stream write error".
    void WriteBuffer(const void* bytes, std::size_t count);
    // Makes the next write start `position` bytes from the file's start; raises
    // "Stream write error" when the system refuses.
    void Seek(std::uint64_t position);
    // Closes the file; raises "Stream write error" when the system reports that
    // what was written could not be kept. The destructor closes it otherwise.
    void Close();

private:
    int descriptor_;
};

}  // namespace platform
