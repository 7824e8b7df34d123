#pragma once
// File services of the operating system, over POSIX.
#include <filesystem>
#include <string>

#include <QString>

namespace platform {

std::filesystem::path ToPath(const QString& text);
QString FromPath(const std::filesystem::path& path);

// True only for an ordinary file (not a folder), following links.
bool FileExists(const std::filesystem::path& path);
bool DirectoryExists(const std::filesystem::path& path);
// Deletes one file; false when it could not. Never raises.
bool DeleteFile(const std::filesystem::path& path) noexcept;
// Copies source to target, replacing a target that exists; false when it could not.
// Never raises.
bool CopyFile(const std::filesystem::path& source, const std::filesystem::path& target) noexcept;

// The program file's full path. Tests may set it.
std::filesystem::path ProgramPath();
void SetProgramPath(const std::filesystem::path& path);

}  // namespace platform
