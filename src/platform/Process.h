#pragma once
// Child processes whose standard output and standard error the program reads
// through one pipe, over POSIX.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class ChildProcess {
public:
    // Starts arguments[0] (a path, not looked up on the PATH) with the rest as its
    // arguments, in a process group of its own. Its standard output and standard
    // error share one pipe, its standard input is /dev/null, and it inherits the
    // current folder and the environment. Null when it could not be started;
    // error, when given, then holds the errno value that says why.
    static std::unique_ptr<ChildProcess> Start(const std::vector<std::string>& arguments, int* error = nullptr);

    // Closes the pipe (read end, then write end), then ends the child's process
    // group: the child, when it still runs, and whatever it started that runs on
    // in its group are killed, and this returns once none of them runs any more.
    // So nothing the child started outlives the object, nor writes anything after.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The bytes a read can take from the pipe without waiting.
    std::size_t BytesWaiting() const;
    // Reads up to size bytes; returns at once when at least one byte waits. The
    // program holds the pipe's write end until this object ends, so a read of an
    // empty pipe would wait for ever: ask BytesWaiting first.
    std::size_t Read(void* buffer, std::size_t size);

    // Nothing while the child runs; its exit code once it has ended, -N when
    // signal N ended it (-1 when its end can no longer be learnt).
    std::optional<int> ExitCode();

    // Sleeps until output waits in the pipe, the child has ended or alsoWatch (when
    // not -1) can be read (or, on a kernel without process descriptors, for a
    // short while).
    void WaitForOutputOrExit(int alsoWatch = -1) const;

private:
    ChildProcess(int pid, int readEnd, int writeEnd, int pidFd);
    void EndGroup();

    int pid_;
    int readEnd_;
    int writeEnd_;
    int pidFd_;  // -1 when the kernel gives none
    std::optional<int> exitCode_;
    bool held_ = true;  // the child is not reaped yet, so its group's number is ours
};

// The bytes waiting in a pipe (FIONREAD); 0 when they cannot be learnt.
std::size_t PipeBytesWaiting(int fd);
// One read from a pipe, retried when a signal interrupts it; 0 on a failure.
std::size_t ReadPipe(int fd, void* buffer, std::size_t size);

// The first executable file called name in the folders of $PATH; empty when
// there is none. Only full folder paths count: entries that are empty or
// relative to the current folder are passed over.
std::filesystem::path FindProgramOnPath(const std::string& name);

}  // namespace platform
