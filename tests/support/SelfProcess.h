// Runs one test of the current test program in a fresh process of its own
// (for what only holds at the start of a process, or may end the process).
#pragma once

#include <string>

namespace vesk_test {

// Runs this program with --gtest_filter=<filter> (disabled tests included)
// and returns the wait status of the child.
int runInFreshProcess(const std::string& filter);

// The same, but a child still running after limitSeconds is killed
// (SIGKILL): a test that would hang for ever fails instead.
int runInFreshProcess(const std::string& filter, int limitSeconds);

}  // namespace vesk_test
