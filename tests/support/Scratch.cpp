#include "support/Scratch.h"

#include <unistd.h>

#include <string>

std::filesystem::path ScratchRoot() {
    // Taken once: the window tests point TMPDIR elsewhere while they run.
    static const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("folvane-tests-" + std::to_string(::getpid()));
    return root;
}
