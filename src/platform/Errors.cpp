/*
 * Builds each error's message from its fixed wording and the values given, and turns errno values
 * into the system's text.
 */
#include "platform/Errors.h"

#include <cstring>

namespace platform {

EInOutError::EInOutError(int code, const std::string& detail)
    : EPlatformError("I/O error " + std::to_string(code) + (detail.empty() ? "" : ": " + detail)),
      ErrorCode(code) {}

EFCreateError::EFCreateError(const std::string& fileName, const std::string& systemText)
    : EPlatformError("Cannot create file \"" + fileName + "\". " + systemText) {}

EFOpenError::EFOpenError(const std::string& fileName, const std::string& systemText)
    : EPlatformError("Cannot open file \"" + fileName + "\". " + systemText) {}

EInvalidGraphic::EInvalidGraphic() : EPlatformError("Bitmap image is not valid") {}
EScanLineOutOfRange::EScanLineOutOfRange() : EInvalidOperation("Scan line index out of range") {}
EZeroDivide::EZeroDivide() : EPlatformError("Floating point division by zero") {}
EInvalidOp::EInvalidOp() : EPlatformError("Invalid floating point operation") {}
EJPEG::EJPEG(int messageNumber) : EPlatformError("JPEG error #" + std::to_string(messageNumber)) {}
EWriteError::EWriteError() : EPlatformError("Stream write error") {}
EOutOfMemory::EOutOfMemory() : EPlatformError("Out of memory") {}

std::string SystemErrorText(int errnoValue) {
    char buffer[256];
    // The GNU variant returns a pointer that may or may not be the buffer.
    const char* text = strerror_r(errnoValue, buffer, sizeof buffer);
    // The text is copied into the returned string while the buffer it may point into is still
    // alive.
    return text;
}

}  // namespace platform
