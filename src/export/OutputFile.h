#pragma once
// The target file of an export: created (or emptied) before anything is encoded,
// and every write checked, so that a disk that refuses the data is reported.
#include <cstddef>
#include <filesystem>

class OutputFile {
public:
    // Creates the file, or empties an existing one; raises the create error.
    explicit OutputFile(const std::filesystem::path& fileName);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Writes all of the bytes or raises "Stream write error".
    void Write(const void* data, std::size_t size);
    // Closes the file; a close that reports lost data raises "Stream write error".
    void Close();

private:
    int fd_ = -1;
};
