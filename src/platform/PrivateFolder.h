#pragma once
// A folder in a directory that other users share, reached only through a
// descriptor taken when it was found to be our own private folder: nothing put at
// its name afterwards (a link, another folder) can redirect what is done inside.
#include <filesystem>
#include <optional>
#include <string>

#include "platform/FilePlace.h"

namespace platform {

class PrivateFolder {
public:
    // The folder at path when it is, at this moment, a real folder (not a link),
    // owned by the user and closed to group and others; nothing otherwise.
    static std::optional<PrivateFolder> Open(const std::filesystem::path& path);

    PrivateFolder(PrivateFolder&& other) noexcept;
    PrivateFolder& operator=(PrivateFolder&&) = delete;
    ~PrivateFolder();

    // True when name, directly inside, is an ordinary file (following a link).
    bool HasFile(const std::string& name) const noexcept;
    // Deletes name directly inside (a file or a link, never a folder); false when it
    // could not. Never raises.
    bool DeleteFile(const std::string& name) const noexcept;
    // The place of a file made new by name directly inside this very folder
    // (FilePlace::New); valid while this object lives.
    FilePlace NewFile(const std::string& name) const;
    // Deletes everything inside at any depth without following a link, then the
    // folder itself if its name still names this very folder. True when all went.
    bool RemoveTree() const noexcept;

private:
    PrivateFolder(int fd, std::filesystem::path path);
    int fd_;
    std::filesystem::path path_;  // without a trailing separator
};

// Creates the folder path, closed to everyone else (mode 0700). 0 when it was
// made, else the error number (EEXIST when something lies there already).
int MakePrivateFolder(const std::filesystem::path& path);

}  // namespace platform
