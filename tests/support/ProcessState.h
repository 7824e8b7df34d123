#pragma once
// What /proc tells of another process, for tests that look at what a child left.
#include <sys/types.h>

// Whether process pid exists and has not ended (a zombie has ended).
bool ProcessRuns(pid_t pid);
// The process group of pid; -1 when there is no such process.
pid_t ProcessGroupOf(pid_t pid);
