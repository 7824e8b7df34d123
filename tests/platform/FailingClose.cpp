#include "FailingClose.h"

#include <cerrno>
#include <cstdio>

extern "C" int __real_fclose(std::FILE* file);

namespace {
bool failing = false;
int failed = 0;
}  // namespace

extern "C" int __wrap_fclose(std::FILE* file) {
    const int result = __real_fclose(file);
    if (!failing) return result;
    ++failed;
    errno = EIO;
    return EOF;
}

FailingCloses::FailingCloses() {
    failing = true;
    failed = 0;
}
FailingCloses::~FailingCloses() { failing = false; }
int FailingCloses::Failed() { return failed; }
