#pragma once
// The temp directory and the temp-name service.
#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// $TMPDIR, else /tmp, ending in '/'.
std::filesystem::path TempDirectory();

// The temp directory as it lies on disk (every link followed, ending in '/'),
// when no other user can replace an entry in it or in any folder above it: each
// is owned by root or the user, and is writable by no one else or is sticky.
// Nothing otherwise, and `why` (when given) says why.
std::optional<std::filesystem::path> SafeTempDirectory(std::string* why = nullptr);

// Makes a new empty file "<prefix><number in upper-case hex>.tmp" in folder,
// created exclusively with mode 0600 so that no two callers get one number, and
// returns its path. Nothing when no such file can be made.
std::optional<std::filesystem::path> CreateTempFileName(const std::filesystem::path& folder,
                                                        const std::string& prefix);

}  // namespace platform
