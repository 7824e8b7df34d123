#pragma once
// While one of these lives, no file of this process can grow past the given
// size: a write beyond it fails with EFBIG, as a full disk refuses data.
// SIGXFSZ is ignored for that time, so the write fails instead of ending the
// process.
#include <sys/resource.h>

#include <csignal>

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    struct sigaction savedAction_ {};
};
