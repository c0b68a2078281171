// End to end: "vesk-tool --info" against the fake service (with the canned
// data set, in this process) side by side with its floor (info_floor: the
// same libraries, the same connection, the same requests, nothing else).
// Runs each program in turn, prints the medians of their wall times and the
// ratio, and what each run cost in CPU time and context switches.
//
//   scripts/netns-run build/bench/info_endtoend [runs [tool [floor [tool ...]]]]
//
// The tool and the floor default to those of this build tree; further tool
// builds named after them run in the same rounds, for comparisons.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <vector>

#include "CannedService.h"
#include "InfoSequence.h"
#include "Median.h"

extern char** environ;

namespace {

using Millis = std::chrono::duration<double, std::milli>;

struct Sample {
    double wallMs;
    double cpuMs;
    double switches;
};

double timevalMs(const timeval& t)
{
    return t.tv_sec * 1000.0 + t.tv_usec / 1000.0;
}

// Runs argv with its standard output on the null device; false unless it
// ends with 0.
bool run(const std::vector<std::string>& args, Sample& sample)
{
    std::vector<char*> argv;
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    rusage before;
    getrusage(RUSAGE_CHILDREN, &before);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return false;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const auto end = std::chrono::steady_clock::now();
    rusage after;
    getrusage(RUSAGE_CHILDREN, &after);
    sample.wallMs = Millis(end - start).count();
    sample.cpuMs = timevalMs(after.ru_utime) + timevalMs(after.ru_stime) - timevalMs(before.ru_utime) -
                   timevalMs(before.ru_stime);
    sample.switches = static_cast<double>((after.ru_nvcsw + after.ru_nivcsw) - (before.ru_nvcsw + before.ru_nivcsw));
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Series {
    const char* name;
    std::vector<std::string> args;
    std::vector<Sample> samples;

    double med(double Sample::*field) const
    {
        std::vector<double> values;
        for (const Sample& s : samples) {
            values.push_back(s.*field);
        }
        return bench::median(values);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    const std::string tool = argc > 2 ? argv[2] : VESK_TOOL_PATH;
    const std::string floor = argc > 3 ? argv[3] : INFO_FLOOR_PATH;
    bench::CannedService service;
    if (!service.start()) {
        return 1;
    }

    // The requests of one run of the tool, as the service receives them.
    Sample sample;
    if (!run({tool, "--info"}, sample)) {
        std::fprintf(stderr, "vesk-tool --info failed\n");
        return 1;
    }
    std::vector<bench::RecordedCall> calls;
    for (const vesk_test::ReceivedMessage& m : service.fake.received()) {
        if (m.hasEnvelope) {
            calls.push_back({m.envelope.service(), m.envelope.operation(), m.envelope.data()});
        }
    }
    const std::string sequence = "/tmp/info_sequence." + std::to_string(getpid());
    if (calls.empty() || !bench::writeSequence(sequence, calls)) {
        std::fprintf(stderr, "no requests recorded\n");
        return 1;
    }

    std::vector<Series> series = {
        {"vesk-tool --info", {tool, "--info"}, {}},
        {"floor (100 ms checks)", {floor, sequence, "check"}, {}},
        {"floor (event)", {floor, sequence, "event"}, {}},
    };
    // Further tool builds, compared in the same rounds.
    std::vector<std::string> otherNames;
    for (int i = 4; i < argc; ++i) {
        otherNames.push_back(std::string(argv[i]) + " --info");
    }
    for (int i = 4; i < argc; ++i) {
        series.push_back({otherNames[static_cast<std::size_t>(i - 4)].c_str(), {argv[i], "--info"}, {}});
    }
    // Two warm-up rounds, then the measured ones; the order turns each round.
    for (int round = 0; round < runs + 2; ++round) {
        for (std::size_t k = 0; k < series.size(); ++k) {
            Series& s = series[(k + static_cast<std::size_t>(round)) % series.size()];
            if (!run(s.args, sample)) {
                std::fprintf(stderr, "%s failed\n", s.name);
                return 1;
            }
            if (round >= 2) {
                s.samples.push_back(sample);
            }
        }
    }
    std::remove(sequence.c_str());

    std::printf("requests per run: %zu; runs: %d each (after 2 warm-up rounds)\n", calls.size(), runs);
    std::printf("%-24s %10s %10s %12s\n", "", "wall ms", "CPU ms", "ctx switches");
    for (const Series& s : series) {
        std::printf("%-24s %10.1f %10.1f %12.0f\n", s.name, s.med(&Sample::wallMs), s.med(&Sample::cpuMs),
                    s.med(&Sample::switches));
    }
    const double toolMs = series[0].med(&Sample::wallMs);
    std::printf("ratio tool / floor (100 ms checks): %6.2f\n", toolMs / series[1].med(&Sample::wallMs));
    std::printf("ratio tool / floor (event):         %6.2f\n", toolMs / series[2].med(&Sample::wallMs));
    for (std::size_t k = 3; k < series.size(); ++k) {
        std::printf("ratio %s / floor (event): %6.2f\n", series[k].name,
                    series[k].med(&Sample::wallMs) / series[2].med(&Sample::wallMs));
    }
    return 0;
}
