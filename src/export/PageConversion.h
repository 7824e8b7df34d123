#pragma once
// Turns one picture file into another: decoded by the source's extension,
// encoded by the target's.
#include <filesystem>
#include <string>

#include "platform/FilePlace.h"

// Source extensions ".jpg"/".jpeg", ".bmp", ".png" and ".gif" are decoded; any
// other leaves the picture empty. Target extensions ".jpg", ".png", ".gif" and
// ".bmp" are written, the file made at its place. Errors (open, invalid picture,
// create, encoder, write) are raised as the platform's errors; nothing is held
// after a failure.
void ConvertPage(const std::filesystem::path& source, const std::string& sourceExtension,
                 const platform::FilePlace& target, const std::string& targetExtension);
