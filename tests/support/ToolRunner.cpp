#include "ToolRunner.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char** environ;

namespace vesk_test {

namespace {

std::vector<std::string> buildEnvironment(const std::map<std::string, std::optional<std::string>>& changes)
{
    std::map<std::string, std::string> vars;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        const std::string entry(*e);
        const std::string::size_type eq = entry.find('=');
        if (eq != std::string::npos) {
            vars[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
    }
    for (const auto& change : changes) {
        if (change.second) {
            vars[change.first] = *change.second;
        } else {
            vars.erase(change.first);
        }
    }
    std::vector<std::string> result;
    for (const auto& var : vars) {
        result.push_back(var.first + "=" + var.second);
    }
    return result;
}

std::vector<char*> pointers(std::vector<std::string>& texts)
{
    std::vector<char*> result;
    for (std::string& text : texts) {
        result.push_back(&text[0]);
    }
    result.push_back(nullptr);
    return result;
}

void closeIfOpen(int& fd)
{
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

// The peak resident memory of the process's own address space (VmHWM), in
// KiB; 0 once it has ended. Unlike the child's getrusage, it leaves out the
// test process's image that the child was forked from before its exec.
long residentPeakKb(pid_t pid)
{
    FILE* status = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
    if (status == nullptr) {
        return 0;
    }
    long peak = 0;
    char line[256];
    while (std::fgets(line, sizeof(line), status) != nullptr) {
        if (std::sscanf(line, "VmHWM: %ld kB", &peak) == 1) {
            break;
        }
    }
    std::fclose(status);
    return peak;
}

}  // namespace

ToolResult runTool(const ToolRun& run)
{
    ToolResult result;

    // Everything the child needs is built before fork: after it, the child
    // only redirects and executes.
    std::vector<std::string> argTexts;
    argTexts.push_back(run.argv0 ? *run.argv0 : run.program);
    argTexts.insert(argTexts.end(), run.args.begin(), run.args.end());
    std::vector<std::string> envTexts = buildEnvironment(run.env);
    std::vector<char*> argv = pointers(argTexts);
    std::vector<char*> envp = pointers(envTexts);

    // Standard input: a pipe, or the slave side of a pseudo-terminal whose
    // master side the runner writes the keys to.
    int inPipe[2] = {-1, -1};
    int outPipe[2], errPipe[2];
    int master = -1;
    std::string slaveName;
    if (run.terminal) {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        const char* name = master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0 ? ptsname(master) : nullptr;
        if (name == nullptr) {
            result.err = std::string("runTool: pseudo-terminal: ") + std::strerror(errno);
            closeIfOpen(master);
            return result;
        }
        slaveName = name;
    } else if (pipe2(inPipe, O_CLOEXEC) != 0) {
        result.err = std::string("runTool: pipe: ") + std::strerror(errno);
        return result;
    }
    // Closed by the child's exec: once it reads as ended, what /proc shows
    // of the child is the program's.
    int execPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0 || pipe2(execPipe, O_CLOEXEC) != 0) {
        result.err = std::string("runTool: pipe: ") + std::strerror(errno);
        return result;
    }

    // A program that ends before it has read its keys must not take the
    // test process with it: writes to its closed pipe fail instead. The
    // program itself gets the default back.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, nullptr);

    // Where the child's standard output goes: the capturing pipe, a file, or
    // the pipe with its read end already closed.
    int childOut = outPipe[1];
    if (run.stdoutPath) {
        childOut = open(run.stdoutPath->c_str(), O_WRONLY | O_CLOEXEC);
        if (childOut < 0) {
            result.err = "runTool: open " + *run.stdoutPath + ": " + std::strerror(errno);
            return result;
        }
    }
    if (run.stdoutPath || run.stdoutClosedPipe) {
        close(outPipe[0]);
        outPipe[0] = -1;
    }

    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        result.err = std::string("runTool: fork: ") + std::strerror(errno);
        return result;
    }
    if (pid == 0) {
        if (run.terminal) {
            // A session of its own with the terminal as its controlling
            // terminal, so that the terminal's signal keys reach it.
            setsid();
            const int slave = open(slaveName.c_str(), O_RDWR);
            ioctl(slave, TIOCSCTTY, 0);
            dup2(slave, STDIN_FILENO);
            if (slave != STDIN_FILENO) {
                close(slave);
            }
        } else {
            setpgid(0, 0);
            dup2(inPipe[0], STDIN_FILENO);
        }
        dup2(childOut, STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        struct sigaction pipeAction = {};
        pipeAction.sa_handler = run.ignoreSigpipe ? SIG_IGN : SIG_DFL;
        sigaction(SIGPIPE, &pipeAction, nullptr);
        execve(run.program.c_str(), argv.data(), envp.data());
        static const char failed[] = "runTool: exec failed\n";
        ssize_t ignored = write(STDERR_FILENO, failed, sizeof(failed) - 1);
        (void)ignored;
        _exit(127);
    }
    if (!run.terminal) {
        setpgid(pid, pid);  // also from here, so that the group exists before any kill
        close(inPipe[0]);
    }

    close(execPipe[1]);
    char ignoredByte;
    while (read(execPipe[0], &ignoredByte, 1) < 0 && errno == EINTR) {
    }
    close(execPipe[0]);
    close(outPipe[1]);
    close(errPipe[1]);
    if (childOut != outPipe[1]) {
        close(childOut);
    }
    int inFd = run.terminal ? master : inPipe[1];
    int outFd = outPipe[0];
    int errFd = errPipe[0];
    fcntl(inFd, F_SETFL, O_NONBLOCK);
    bool terminalReadable = run.terminal;

    std::string pending = run.input;
    std::size_t written = 0;
    std::size_t step = 0;
    std::string::size_type searchFrom = 0;

    const auto deadline = started + run.timeout;
    char buffer[4096];
    while (outFd >= 0 || errFd >= 0) {
        // Steps whose output has appeared, once the keys before them are out.
        while (written == pending.size() && step < run.steps.size()) {
            const ToolStep& next = run.steps[step];
            const std::string::size_type found = result.out.find(next.after, searchFrom);
            if (found == std::string::npos) {
                break;
            }
            searchFrom = found + next.after.size();
            if (next.action) {
                next.action();
            }
            pending += next.keys;
            ++step;
        }
        // A pipe is closed once everything is written; the terminal stays.
        if (!run.terminal && written == pending.size() && step == run.steps.size()) {
            closeIfOpen(inFd);
        }

        result.peakMemoryKb = std::max(result.peakMemoryKb, residentPeakKb(pid));
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            result.timedOut = true;
            kill(-pid, SIGKILL);
            break;
        }
        pollfd fds[3];
        int count = 0;
        auto add = [&](int fd, short events) {
            if (fd >= 0 && events != 0) {
                fds[count].fd = fd;
                fds[count].events = events;
                fds[count].revents = 0;
                ++count;
            }
        };
        add(outFd, POLLIN);
        add(errFd, POLLIN);
        add(inFd, static_cast<short>((written < pending.size() ? POLLOUT : 0) | (terminalReadable ? POLLIN : 0)));
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        if (poll(fds, count, static_cast<int>(left < 100 ? left : 100)) < 0 && errno != EINTR) {
            break;
        }
        for (int i = 0; i < count; ++i) {
            if (fds[i].revents == 0) {
                continue;
            }
            if (fds[i].fd == inFd) {
                if (terminalReadable && (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                    const ssize_t n = read(inFd, buffer, sizeof(buffer));
                    if (n > 0) {
                        result.terminalOutput.append(buffer, static_cast<std::size_t>(n));
                    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                        terminalReadable = false;  // the program's side is gone
                    }
                }
                if ((fds[i].revents & POLLOUT) != 0 && written < pending.size()) {
                    const ssize_t n = write(inFd, pending.data() + written, pending.size() - written);
                    if (n > 0) {
                        written += static_cast<std::size_t>(n);
                    } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
                        written = pending.size();  // nobody reads any more
                    }
                }
                continue;
            }
            const ssize_t n = read(fds[i].fd, buffer, sizeof(buffer));
            if (n > 0) {
                (fds[i].fd == outFd ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                if (fds[i].fd == outFd) {
                    closeIfOpen(outFd);
                } else {
                    closeIfOpen(errFd);
                }
            }
        }
    }
    result.stepsDone = step;
    if (!run.terminal) {
        closeIfOpen(inFd);
    }
    closeIfOpen(outFd);
    closeIfOpen(errFd);

    int status = 0;
    while (true) {
        const pid_t done = waitpid(pid, &status, result.timedOut ? 0 : WNOHANG);
        if (done == pid) {
            break;
        }
        if (done < 0 && errno != EINTR) {
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            result.timedOut = true;
            kill(-pid, SIGKILL);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    result.elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    if (WIFEXITED(status)) {
        result.exited = true;
        result.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    if (run.terminal) {
        termios attributes;
        if (tcgetattr(master, &attributes) == 0) {
            result.terminalFlags = attributes.c_lflag;
        }
        closeIfOpen(master);
    }
    // Whatever the program started in its group and left behind.
    result.groupGone = kill(-pid, 0) != 0 && errno == ESRCH;
    if (!result.groupGone) {
        kill(-pid, SIGKILL);
    }
    return result;
}

}  // namespace vesk_test
