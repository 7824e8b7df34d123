#pragma once
// Catches what the program writes to standard error while the object lives.
#include <filesystem>
#include <string>
#include <vector>

class StandardErrorCapture {
public:
    StandardErrorCapture();
    ~StandardErrorCapture();
    StandardErrorCapture(const StandardErrorCapture&) = delete;
    StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;

    // Every line written so far, without its line feed.
    std::vector<std::string> Lines() const;

private:
    std::filesystem::path file_;
    int saved_ = -1;
};
