#pragma once
// While one of these lives, the program's reads (pread) of one file stop at an
// offset: the bytes before it are read, and a read from there on fails with EIO,
// as a disk error does, or finds the end of the file, as when the file was cut
// short after its size was checked. A test program that uses it is linked with
// --wrap=pread, so that the calls from the program's own code come here.
#include <cstdint>
#include <filesystem>

class FailingReads {
public:
    enum class Failure { DiskError, CutShort };
    FailingReads(const std::filesystem::path& file, std::uint64_t from, Failure failure);
    ~FailingReads();
    FailingReads(const FailingReads&) = delete;
    FailingReads& operator=(const FailingReads&) = delete;
    // How many reads were stopped.
    static int Stopped();
};
