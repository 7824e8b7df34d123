#include "platform/Process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace platform {

namespace {

// Without a process descriptor the wait falls back to short sleeps.
constexpr int FallbackWaitMilliseconds = 10;
// How often the end of a killed group is looked for.
constexpr int GroupEndPollMilliseconds = 1;

int OpenProcessDescriptor(pid_t pid) {
#ifdef SYS_pidfd_open
    return int(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

// Whether process pid is in group and has not ended yet (a zombie has ended:
// it writes nothing any more).
bool RunsInGroup(const char* pid, pid_t group) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%s/stat", pid);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char stat[512];
    const ssize_t got = ::read(fd, stat, sizeof stat - 1);
    ::close(fd);
    if (got <= 0) return false;
    stat[got] = '\0';
    // "pid (name) state parent group ...": the name may hold any character, ')' too.
    const char* nameEnd = std::strrchr(stat, ')');
    char state = 0;
    long parent = 0;
    long itsGroup = 0;
    if (!nameEnd || std::sscanf(nameEnd + 1, " %c %ld %ld", &state, &parent, &itsGroup) != 3) return false;
    return itsGroup == group && state != 'Z' && state != 'X';
}

// Whether any process of the group still runs.
bool GroupRuns(pid_t group) {
    DIR* processes = ::opendir("/proc");
    if (!processes) return false;
    bool runs = false;
    while (const dirent* entry = ::readdir(processes)) {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
        if ((runs = RunsInGroup(entry->d_name, group))) break;
    }
    ::closedir(processes);
    return runs;
}

// Starts the child in a process group of its own, with only standard input,
// output and error open, with default signal handling and nothing blocked,
// whatever the program set for itself.
int Spawn(pid_t& pid, const std::vector<std::string>& arguments, int outputFd) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outputFd, STDERR_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t signals;
    sigfillset(&signals);
    sigdelset(&signals, SIGKILL);
    sigdelset(&signals, SIGSTOP);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    const int result = ::posix_spawn(&pid, arguments[0].c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return result;
}

}  // namespace

std::unique_ptr<ChildProcess> ChildProcess::Start(const std::vector<std::string>& arguments, int* error) {
    if (error) *error = ENOENT;
    if (arguments.empty() || arguments[0].empty()) return nullptr;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        if (error) *error = errno;
        return nullptr;
    }
    pid_t pid = 0;
    if (const int failure = Spawn(pid, arguments, ends[1]); failure != 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        if (error) *error = failure;
        return nullptr;
    }
    if (error) *error = 0;
    return std::unique_ptr<ChildProcess>(new ChildProcess(pid, ends[0], ends[1], OpenProcessDescriptor(pid)));
}

ChildProcess::ChildProcess(int pid, int readEnd, int writeEnd, int pidFd)
    : pid_(pid), readEnd_(readEnd), writeEnd_(writeEnd), pidFd_(pidFd) {}

ChildProcess::~ChildProcess() {
    ::close(readEnd_);
    ::close(writeEnd_);
    EndGroup();
    if (pidFd_ >= 0) ::close(pidFd_);
}

void ChildProcess::EndGroup() {
    if (!held_) return;
    // The child is reaped only now, so its number, which names the group, can
    // name no other group while this runs.
    ::kill(-pid_, SIGKILL);
    // A process killed in the middle of a write finishes that write first: the
    // group has ended only when none of it runs any more.
    while (GroupRuns(pid_)) ::poll(nullptr, 0, GroupEndPollMilliseconds);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    held_ = false;
}

std::size_t ChildProcess::BytesWaiting() const { return PipeBytesWaiting(readEnd_); }

std::size_t ChildProcess::Read(void* buffer, std::size_t size) { return ReadPipe(readEnd_, buffer, size); }

std::optional<int> ChildProcess::ExitCode() {
    if (exitCode_) return exitCode_;
    // Learnt without reaping the child (WNOWAIT): see EndGroup.
    siginfo_t ended{};
    int result;
    do {
        result = ::waitid(P_PID, id_t(pid_), &ended, WEXITED | WNOHANG | WNOWAIT);
    } while (result < 0 && errno == EINTR);
    if (result < 0) {
        exitCode_ = -1;
        held_ = false;
    } else if (ended.si_pid == 0) {
        return std::nullopt;
    } else if (ended.si_code == CLD_EXITED) {
        exitCode_ = ended.si_status;
    } else {
        exitCode_ = -ended.si_status;
    }
    return exitCode_;
}

void ChildProcess::WaitForOutputOrExit(int alsoWatch) const {
    if (exitCode_) return;
    // A descriptor of -1 is passed over by poll.
    pollfd watched[3] = {{readEnd_, POLLIN, 0}, {alsoWatch, POLLIN, 0}, {pidFd_, POLLIN, 0}};
    // An interrupted poll simply returns: the caller looks again.
    ::poll(watched, 3, pidFd_ >= 0 ? -1 : FallbackWaitMilliseconds);
}

std::size_t PipeBytesWaiting(int fd) {
    int waiting = 0;
    if (::ioctl(fd, FIONREAD, &waiting) != 0 || waiting < 0) return 0;
    return std::size_t(waiting);
}

std::size_t ReadPipe(int fd, void* buffer, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(fd, buffer, size);
        if (got >= 0) return std::size_t(got);
        if (errno != EINTR) return 0;
    }
}

std::filesystem::path FindProgramOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path || name.empty() || name.find('/') != std::string::npos) return {};
    const std::string folders = path;
    std::size_t start = 0;
    while (start <= folders.size()) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        const std::string folder = folders.substr(start, end - start);
        // An empty or relative entry ("", ".", "bin") would depend on the current
        // folder; a program is never taken from there.
        if (folder.starts_with('/')) {
            const std::filesystem::path candidate = std::filesystem::path(folder) / name;
            struct stat st;
            if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        start = end + 1;
    }
    return {};
}

}  // namespace platform
