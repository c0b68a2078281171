// Idle cost of following a scan: "vesk-tool --scan 5 --attach" against the
// fake service (with the canned data set, in this process), which answers the
// attach and then sends nothing. Once the tool shows the keys' hint, the CPU
// time of all its threads and their context switches are read from /proc,
// and again after the measuring time; then the tool is sent the key "d" and
// detaches. Standard input is a pipe, standard output is read and dropped.
//
//   scripts/netns-run build/bench/scan_follow_idle [seconds [runs [tool]]]
//
// The tool defaults to that of this build tree.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "CannedService.h"
#include "Median.h"

extern char** environ;

namespace {

const char* const kHint = "'d' DETACH";

struct ThreadCost {
    double cpuNs = 0;         // time on a processor, all threads
    double switches = 0;      // voluntary and involuntary, all threads
    std::size_t threads = 0;  // threads that were counted
    std::map<std::string, double> cpuNsByThread;  // "<tid> <name>": time on a processor
};

// Sums the tool's threads: /proc/<pid>/task/<tid>/schedstat holds the time
// on a processor in ns first; status holds the context switches.
bool readCost(pid_t pid, ThreadCost& cost)
{
    cost = ThreadCost();
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (dir == nullptr) {
        return false;
    }
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        const std::string base = tasks + "/" + entry->d_name;
        std::ifstream schedstat(base + "/schedstat");
        double onCpu = 0;
        if (!(schedstat >> onCpu)) {
            continue;
        }
        cost.cpuNs += onCpu;
        std::ifstream comm(base + "/comm");
        std::string name;
        std::getline(comm, name);
        cost.cpuNsByThread[std::string(entry->d_name) + " " + name] = onCpu;
        std::ifstream status(base + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.compare(0, 24, "voluntary_ctxt_switches:") == 0) {
                cost.switches += std::atof(line.c_str() + 24);
            } else if (line.compare(0, 27, "nonvoluntary_ctxt_switches:") == 0) {
                cost.switches += std::atof(line.c_str() + 27);
            }
        }
        ++cost.threads;
    }
    closedir(dir);
    return true;
}

// Reads from fd until text has been seen or the time is over; false then.
bool awaitOutput(int fd, const std::string& text, std::chrono::seconds limit)
{
    std::string seen;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (seen.find(text) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t got = read(fd, buffer, sizeof(buffer));
        if (got <= 0) {
            return false;
        }
        seen.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
}

// Drains whatever is left until the writer closes.
void drain(int fd)
{
    char buffer[4096];
    while (read(fd, buffer, sizeof(buffer)) > 0) {
    }
}

struct Sample {
    double cpuPercent;
    double switchesPerSecond;
    std::size_t threads;
    std::string byThread;  // "name percent" of each thread
};

bool runOnce(const std::string& tool, double seconds, Sample& sample)
{
    int in[2];
    int out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<std::string> args = {tool, "--scan", "5", "--attach"};
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(&a[0]);
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    if (spawned != 0) {
        close(in[1]);
        close(out[0]);
        return false;
    }

    bool ok = awaitOutput(out[0], kHint, std::chrono::seconds(20));
    ThreadCost before;
    ThreadCost after;
    if (ok) {
        // The output pipe is not read while measuring: the tool writes
        // nothing while nothing arrives.
        const auto start = std::chrono::steady_clock::now();
        ok = readCost(pid, before);
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        ok = ok && readCost(pid, after);
        const double wallNs = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        sample.cpuPercent = 100.0 * (after.cpuNs - before.cpuNs) / wallNs;
        sample.switchesPerSecond = (after.switches - before.switches) / (wallNs / 1e9);
        sample.threads = after.threads;
        char text[128];
        for (const auto& thread : after.cpuNsByThread) {
            const auto then = before.cpuNsByThread.find(thread.first);
            const double spent = thread.second - (then == before.cpuNsByThread.end() ? 0 : then->second);
            const std::string name = thread.first.substr(thread.first.find(' ') + 1);
            std::snprintf(text, sizeof(text), "%s%s %.3f", sample.byThread.empty() ? "" : ", ", name.c_str(),
                          100.0 * spent / wallNs);
            sample.byThread += text;
        }
    }
    if (write(in[1], "d", 1) != 1) {
        ok = false;
    }
    close(in[1]);
    std::thread reader(drain, out[0]);
    // The detach ends the run; a tool that does not end is stopped.
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 200 && !ended; ++i) {
        ended = waitpid(pid, &status, WNOHANG) == pid;
        if (!ended) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        ok = false;
    }
    reader.join();
    close(out[0]);
    return ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::max(0.5, std::atof(argv[1])) : 10.0;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const std::string tool = argc > 3 ? argv[3] : VESK_TOOL_PATH;
    bench::CannedService service;
    if (!service.start()) {
        return 1;
    }

    std::printf("following an attached scan that reports nothing, %.1f s per run\n", seconds);
    std::printf("%-6s %15s %17s  %s\n", "run", "CPU % of a core", "ctx switches / s", "CPU % by thread");
    std::vector<double> cpu;
    std::vector<double> switches;
    for (int run = 1; run <= runs; ++run) {
        Sample sample{};
        if (!runOnce(tool, seconds, sample)) {
            std::fprintf(stderr, "run %d of %s failed\n", run, tool.c_str());
            return 1;
        }
        std::printf("%-6d %15.3f %17.1f  %s\n", run, sample.cpuPercent, sample.switchesPerSecond,
                    sample.byThread.c_str());
        cpu.push_back(sample.cpuPercent);
        switches.push_back(sample.switchesPerSecond);
    }
    std::printf("median %15.3f %17.1f\n", bench::median(cpu), bench::median(switches));
    return 0;
}
