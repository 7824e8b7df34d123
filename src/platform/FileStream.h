#pragma once
// TFileStream: a file created (or emptied) and written in pieces, as the class
// library's file stream in create mode, with its errors.
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "platform/FilePlace.h"

namespace platform {

class TFileStream {
public:
    // Makes the file at place; raises "Cannot create file" with the system's
    // reason. `expectedSize` lets the file system reserve the file's space at
    // once, which spares reserving it piece by piece; only a hint: the file holds
    // what is written, and where space runs out the writes still go as far as
    // they can. A file made new that is not closed in full is deleted again, so
    // that a part never passes for the whole: it was this stream's own.
    explicit TFileStream(const FilePlace& place, std::uint64_t expectedSize = 0);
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
    FilePlace place_;
    int descriptor_;
};

}  // namespace platform
