#include "support/ProcessState.h"

#include <fstream>
#include <sstream>
#include <string>

namespace {

struct Stat {
    char State = 0;
    pid_t Group = -1;
};

Stat ReadStat(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(file, line)) return {};
    // "pid (name) state parent group ...", the name possibly holding blanks and ')'.
    std::istringstream rest(line.substr(line.rfind(')') + 1));
    Stat stat;
    pid_t parent = 0;
    rest >> stat.State >> parent >> stat.Group;
    return rest ? stat : Stat{};
}

}  // namespace

bool ProcessRuns(pid_t pid) {
    const char state = ReadStat(pid).State;
    return state != 0 && state != 'Z' && state != 'X';
}

pid_t ProcessGroupOf(pid_t pid) { return ReadStat(pid).Group; }
