#pragma once
// Program folders and documents for tests that run the converter. The stand-in
// converter (FakeConverter.cpp) is laid out the way an installed viewer has the
// real one, and a recipe document tells it what to do when it is asked to
// convert that document:
//
//   LayOutProgramFolder(ProgramFolder);                       // all five files, right build
//   LayOutProgramFolder(ProgramFolder, {.LeaveOut = {"MSPTLS.DLL"}});
//   WriteConverterRecipe(WorkDir / "bad.mdi", {.ExitCode = 3, .Log = "C:\\w\\temp.tiff\tBad page\r\n"});
//
// A TIFF file given as the document is copied to the -dest path with exit code 0.
#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

// The files the viewer needs in its program folder, the converter first.
inline constexpr std::array<const char*, 5> ConverterFiles = {"MDI2TIF.EXE", "MDTFCORE.DLL", "MDTFINK.DLL",
                                                              "MSPTLS.DLL", "RICHED20.DLL"};

struct ProgramFolderOptions {
    std::set<std::string> LeaveOut;             // converter files not to create
    std::optional<int> AlteredFingerprintByte;  // 0 to 3: that fingerprint byte differs (another build)
    std::size_t ExecutableSize = 8192 + 512;    // MDI2TIF.EXE's size; below 8,192 the fingerprint is cut
    bool WindowsExecutable = false;             // MDI2TIF.EXE starts with "MZ": it runs only through wine
    std::filesystem::path ExecutableFrom;       // MDI2TIF.EXE is this program (its size), fingerprint put in
};

// Creates folder when needed and puts the converter files in it. MDI2TIF.EXE is a
// shell launcher that execs the stand-in converter (or, as a Windows executable,
// no program at all), padded to ExecutableSize bytes with ConverterFingerprint at
// its offsets; or a copy of ExecutableFrom with the fingerprint written into it
// (a program that keeps its second 4,096-byte block free for it, as the Windows
// stand-in does). The libraries hold a line of text.
void LayOutProgramFolder(const std::filesystem::path& folder, const ProgramFolderOptions& options = {});

// The stand-in converter program itself.
std::filesystem::path FakeConverterPath();

// What the stand-in converter does with a recipe document, in this order.
struct ConverterRecipe {
    std::filesystem::path PidTo;        // writes its process number there first (when not empty)
    std::filesystem::path ArgumentsTo;  // records its arguments there, one a line (when not empty)
    std::filesystem::path SpawnPidTo;   // starts a child that keeps writing files into the -dest
                                        // folder, and writes the child's process number there
    std::optional<std::string> Log;     // the bytes of the -log file, written as given (none when absent)
    std::size_t StdoutBytes = 0;        // written to standard output
    std::size_t StderrBytes = 0;        // written to standard error
    std::string Say;                    // then written to standard error as given
    int SleepMilliseconds = 0;
    std::filesystem::path DestFrom;  // a file copied to the -dest path (when not empty)
    std::optional<int> Signal;       // dies by this signal instead of exiting
    int ExitCode = 0;
};

// Writes document as a recipe for the stand-in converter.
void WriteConverterRecipe(const std::filesystem::path& document, const ConverterRecipe& recipe);
