#include "support/StandardErrorCapture.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

#include "support/Scratch.h"

StandardErrorCapture::StandardErrorCapture() {
    std::filesystem::create_directories(ScratchRoot());
    file_ = ScratchRoot() / ("stderr-" + std::to_string(::getpid()) + ".txt");
    const int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("cannot create " + file_.string());
    saved_ = ::dup(STDERR_FILENO);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
}

StandardErrorCapture::~StandardErrorCapture() {
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    std::filesystem::remove(file_);
}

std::vector<std::string> StandardErrorCapture::Lines() const {
    std::vector<std::string> lines;
    std::ifstream in(file_, std::ios::binary);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}
