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
// The entry of folder called name the way Windows finds it: the name as given
// when it exists, else the first entry whose name differs from it only in the
// case of ASCII letters. Empty when there is neither.
std::filesystem::path FindEntryAnyCase(const std::filesystem::path& folder, const std::string& name);
// Deletes one file; false when it could not. Never raises.
bool DeleteFile(const std::filesystem::path& path) noexcept;
// Copies source to target, replacing a target that exists; false when it could not.
// Never raises.
bool CopyFile(const std::filesystem::path& source, const std::filesystem::path& target) noexcept;
// Deletes a folder and everything in it, never following a symbolic link out of
// it. True when everything was deleted.
bool RemoveFolderTree(const std::filesystem::path& folder) noexcept;

// The program file's full path. Tests may set it.
std::filesystem::path ProgramPath();
void SetProgramPath(const std::filesystem::path& path);

}  // namespace platform
