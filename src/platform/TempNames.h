#pragma once
// The temp directory and the temp-name service.
#include <filesystem>
#include <optional>

namespace platform {

// $TMPDIR, else /tmp, ending in '/'.
std::filesystem::path TempDirectory();

// Makes a new empty file "<prefix><number in upper-case hex>.tmp" in folder,
// created exclusively with mode 0600 so that no two callers get one number, and
// returns its path. Nothing when no such file can be made.
std::optional<std::filesystem::path> CreateTempFileName(const std::filesystem::path& folder,
                                                        const std::string& prefix);

}  // namespace platform
