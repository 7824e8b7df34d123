/*
 * Wraps close so that, while a FailingCloses lives, each close still releases the descriptor, then
 * reports EIO and is counted.
 */
#include "FailingClose.h"

#include <cerrno>
#include <unistd.h>

extern "C" int __real_close(int descriptor);

namespace {
bool failing = false;
int failed = 0;
}  // namespace

extern "C" int __wrap_close(int descriptor) {
    // The real close runs first, so no descriptor stays open when failure is reported.
    const int result = __real_close(descriptor);
    if (!failing) return result;
    ++failed;
    errno = EIO;
    return -1;
}

FailingCloses::FailingCloses() {
    failing = true;
    failed = 0;
}
FailingCloses::~FailingCloses() { failing = false; }
int FailingCloses::Failed() { return failed; }
