#pragma once
// Where a file is made for writing: at a path the class library's way, or made
// new, so that nothing another user put at the name is ever written through.
#include <fcntl.h>
#include <sys/types.h>

#include <concepts>
#include <filesystem>
#include <string>

namespace platform {

class PrivateFolder;

class FilePlace {
public:
    // At a path (or anything that names one): the file is created, or emptied
    // when one is there, following a link.
    template <typename Path>
        requires std::constructible_from<std::filesystem::path, const Path&>
    FilePlace(const Path& path) : name_(path), path_(path) {}

    // Made new at path: created exclusively with the final name never followed
    // as a link, so an existing file, link, FIFO, device or folder there makes
    // the creation fail, and nothing waits for a FIFO's reader.
    static FilePlace New(const std::filesystem::path& path);

    // The full path, as the errors name it.
    const std::filesystem::path& Path() const { return path_; }
    bool IsNew() const { return new_; }

    // Opens the file for writing, a new file getting mode (less the umask): its
    // descriptor, or -1 with errno set. A folder in the way reads as EISDIR.
    int Create(mode_t mode = 0666) const;
    // Deletes what is at the place (a file or a link, never a folder); false when
    // it could not. Never raises.
    bool Delete() const noexcept;

private:
    friend class PrivateFolder;
    FilePlace(int folder, std::filesystem::path name, std::filesystem::path path);

    int folder_ = AT_FDCWD;  // or the descriptor of the folder the name lies in
    std::filesystem::path name_;
    std::filesystem::path path_;
    bool new_ = false;
};

}  // namespace platform
