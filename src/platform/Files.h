#pragma once
// File services of the operating system, over POSIX.
#include <filesystem>
#include <string>

#include <QString>

#include "platform/FilePlace.h"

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
// Copies source to target, made at its place (at a path, a target that exists is
// replaced). Raises the open error for a source that cannot be read, the create
// error for a target that cannot be made, and the I/O error (naming the system's
// reason) for a read, write or close that fails; a failed copy leaves no target
// behind.
void CopyFile(const std::filesystem::path& source, const FilePlace& target);
// True when writing to file would write inside folder (or onto the folder
// itself): file is taken as it is on disk, every ".." and symbolic link
// followed, also a last link that points to a file not made yet, and each
// folder on its way up is compared with folder by identity, so that no second
// path to the folder (a bind mount) hides it.
bool LiesInFolder(const std::filesystem::path& file, const std::filesystem::path& folder);

// The program file's full path. Tests may set it.
std::filesystem::path ProgramPath();
void SetProgramPath(const std::filesystem::path& path);

}  // namespace platform
