#pragma once
// Turns one picture file into another: decoded by the source's extension,
// encoded by the target's.
#include <filesystem>
#include <string>

// Source extensions ".jpg"/".jpeg", ".bmp", ".png" and ".gif" are decoded; any
// other leaves the picture empty. Target extensions ".jpg", ".png", ".gif" and
// ".bmp" are written. Errors (open, invalid picture, create, encoder, write)
// are raised as the platform's errors; nothing is held after a failure.
void ConvertPage(const std::filesystem::path& source, const std::string& sourceExtension,
                 const std::filesystem::path& target, const std::string& targetExtension);
