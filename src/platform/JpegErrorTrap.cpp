/*
 * Points libjpeg's fatal-error exit at the trap's Jump.
 */
#include "platform/JpegErrorTrap.h"

namespace platform {

namespace {

[[noreturn]] void JumpToTrap(j_common_ptr info) {
    // Manager is the trap's first member, so err's address is the trap's.
    std::longjmp(reinterpret_cast<JpegErrorTrap*>(info->err)->Jump, 1);
}

}  // namespace

jpeg_error_mgr* JpegErrorTrap::Install() {
    jpeg_std_error(&Manager);
    Manager.error_exit = JumpToTrap;
    return &Manager;
}

}  // namespace platform
