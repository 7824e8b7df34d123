#pragma once
// The errors the class library raises, with its own message texts.
#include <stdexcept>
#include <string>

namespace platform {

class EPlatformError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A run-time input/output error (a file that cannot be opened or read).
class EInOutError : public EPlatformError {
public:
    EInOutError(int code, const std::string& detail);
    int ErrorCode;
};
class EFCreateError : public EPlatformError {
public:
    EFCreateError(const std::string& fileName, const std::string& systemText);
};
class EFOpenError : public EPlatformError {
public:
    EFOpenError(const std::string& fileName, const std::string& systemText);
};
class EInvalidGraphic : public EPlatformError {
public:
    EInvalidGraphic();
};
class EInvalidOperation : public EPlatformError {
public:
    using EPlatformError::EPlatformError;
};
class EScanLineOutOfRange : public EInvalidOperation {
public:
    EScanLineOutOfRange();
};
class EZeroDivide : public EPlatformError {
public:
    EZeroDivide();
};
class EInvalidOp : public EPlatformError {
public:
    EInvalidOp();
};
class EJPEG : public EPlatformError {
public:
    explicit EJPEG(int messageNumber);
};
class EWriteError : public EPlatformError {
public:
    EWriteError();
};
class EOutOfMemory : public EPlatformError {
public:
    EOutOfMemory();
};

// The system's text for an errno value.
std::string SystemErrorText(int errnoValue);

}  // namespace platform
