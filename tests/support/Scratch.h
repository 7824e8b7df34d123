#pragma once
#include <filesystem>

// The folder under which every test of this process keeps its files. It is
// private to the process, so that test runs side by side never share a file.
std::filesystem::path ScratchRoot();
