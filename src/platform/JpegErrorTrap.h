#pragma once
// libjpeg reports a fatal error by calling error_exit, which must not return.
// An exception cannot travel through libjpeg's C frames, so error_exit jumps
// back to the setjmp of the routine that called libjpeg, which then cleans up.
#include <csetjmp>
// libjpeg's header needs the size and file types before it.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

namespace platform {

struct JpegErrorTrap {
    jpeg_error_mgr Manager;
    std::jmp_buf Jump;

    // libjpeg's standard error manager, its fatal errors jumping to Jump; for
    // the `err` of a libjpeg object.
    jpeg_error_mgr* Install();
};

}  // namespace platform
