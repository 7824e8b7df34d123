#include "support/ProgramFolder.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "workflow/ConverterCheck.h"

namespace {

void WriteFile(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out.write(bytes.data(), std::streamsize(bytes.size())))
        throw std::runtime_error("cannot write " + file.string());
}

std::string ReadWhole(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ProgramWithFingerprint(const std::filesystem::path& program) {
    std::string bytes = ReadWhole(program);
    if (bytes.size() <= ConverterFingerprintOffsets.back()) throw std::runtime_error(program.string() + " too short");
    for (std::size_t i = 0; i < ConverterFingerprint.size(); ++i) {
        char& byte = bytes[ConverterFingerprintOffsets[i]];
        if (byte != 0) throw std::runtime_error(program.string() + " uses its second block");
        byte = char(ConverterFingerprint[i]);
    }
    return bytes;
}

std::string ConverterExecutable(const ProgramFolderOptions& options) {
    if (!options.ExecutableFrom.empty()) return ProgramWithFingerprint(options.ExecutableFrom);
    std::string bytes = options.WindowsExecutable
                            ? std::string("MZ")
                            : "#!/bin/sh\nexec \"" + FakeConverterPath().string() + "\" \"$@\"\n";
    if (bytes.size() > ConverterFingerprintOffsets[0]) throw std::runtime_error("launcher too long");
    // The padding is never read: the shell has left for the stand-in before it.
    bytes.resize(std::max(options.ExecutableSize, std::size_t(ConverterFingerprintOffsets.back()) + 1), '#');
    for (std::size_t i = 0; i < ConverterFingerprint.size(); ++i) {
        std::uint8_t value = ConverterFingerprint[i];
        if (options.AlteredFingerprintByte == int(i)) value ^= 0xFF;
        bytes[ConverterFingerprintOffsets[i]] = char(value);
    }
    bytes.resize(options.ExecutableSize);
    return bytes;
}

// Keeps every byte of a log line through the recipe's one-line form.
std::string Escaped(const std::string& bytes) {
    std::string text;
    for (const unsigned char c : bytes) {
        if (c == '\\') text += "\\\\";
        else if (c == '\t') text += "\\t";
        else if (c < 0x20 || c == 0x7F) {
            char code[5];
            std::snprintf(code, sizeof code, "\\x%02X", c);
            text += code;
        } else text += char(c);
    }
    return text;
}

}  // namespace

std::filesystem::path FakeConverterPath() { return FOLVANE_FAKE_CONVERTER; }

void LayOutProgramFolder(const std::filesystem::path& folder, const ProgramFolderOptions& options) {
    std::filesystem::create_directories(folder);
    for (const char* name : ConverterFiles) {
        if (options.LeaveOut.count(name)) continue;
        const auto file = folder / name;
        if (name == std::string("MDI2TIF.EXE")) {
            WriteFile(file, ConverterExecutable(options));
            std::filesystem::permissions(file, std::filesystem::perms(0755));
        } else {
            WriteFile(file, std::string("stand-in for ") + name + "\n");
        }
    }
}

void WriteConverterRecipe(const std::filesystem::path& document, const ConverterRecipe& recipe) {
    std::string text = "FOLVANE-RECIPE\n";
    if (!recipe.PidTo.empty()) text += "pid-to " + recipe.PidTo.string() + "\n";
    if (!recipe.ArgumentsTo.empty()) text += "args-to " + recipe.ArgumentsTo.string() + "\n";
    if (!recipe.SpawnPidTo.empty()) text += "spawn " + recipe.SpawnPidTo.string() + "\n";
    if (recipe.Log) text += "log " + Escaped(*recipe.Log) + "\n";
    if (recipe.StdoutBytes) text += "stdout " + std::to_string(recipe.StdoutBytes) + "\n";
    if (recipe.StderrBytes) text += "stderr " + std::to_string(recipe.StderrBytes) + "\n";
    if (!recipe.Say.empty()) text += "say " + Escaped(recipe.Say) + "\n";
    if (recipe.SleepMilliseconds) text += "sleep " + std::to_string(recipe.SleepMilliseconds) + "\n";
    if (!recipe.DestFrom.empty()) text += "dest-from " + recipe.DestFrom.string() + "\n";
    if (recipe.Signal) text += "signal " + std::to_string(*recipe.Signal) + "\n";
    text += "exit " + std::to_string(recipe.ExitCode) + "\n";
    WriteFile(document, text);
}
