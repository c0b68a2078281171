/*
 * Runs a chosen set of this test binary's tests in a child process: spawnSelf starts the binary
 * again from /proc/self/exe with a gtest filter that also admits disabled tests, then one overload
 * waits for it without limit and the other kills it at a deadline.
 */
#include "SelfProcess.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <csignal>
#include <thread>
#include <vector>

extern char** environ;

namespace vesk_test {

namespace {

pid_t spawnSelf(const std::string& filter)
{
    char self[PATH_MAX] = {0};
    // readlink writes no terminator; the zeroed buffer and the size minus one keep one in place.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n <= 0) {
        return -1;
    }
    std::string filterArg = "--gtest_filter=" + filter;
    std::string disabledArg = "--gtest_also_run_disabled_tests";
    std::vector<char*> argv = {self, &filterArg[0], &disabledArg[0], nullptr};
    pid_t pid = 0;
    // Passing environ hands the child the current environment, changes made with ScopedEnv
    // included.
    if (posix_spawn(&pid, self, nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    return pid;
}

}  // namespace

int runInFreshProcess(const std::string& filter)
{
    const pid_t pid = spawnSelf(filter);
    if (pid < 0) {
        return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // The raw waitpid status, read with WIFEXITED and WEXITSTATUS; -1 only when the child could
    // not be started.
    return status;
}

int runInFreshProcess(const std::string& filter, int limitSeconds)
{
    const pid_t pid = spawnSelf(filter);
    if (pid < 0) {
        return -1;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
    int status = 0;
    // Checks every 20 ms; after SIGKILL the blocking waitpid reaps the child, and the status then
    // shows the signal.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return status;
}

}  // namespace vesk_test
