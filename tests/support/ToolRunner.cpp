#include "ToolRunner.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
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

    int inPipe[2], outPipe[2], errPipe[2];
    if (pipe2(inPipe, O_CLOEXEC) != 0 || pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) {
        result.err = std::string("runTool: pipe: ") + std::strerror(errno);
        return result;
    }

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
        setpgid(0, 0);
        dup2(inPipe[0], STDIN_FILENO);
        dup2(childOut, STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        signal(SIGPIPE, run.ignoreSigpipe ? SIG_IGN : SIG_DFL);
        execve(run.program.c_str(), argv.data(), envp.data());
        static const char failed[] = "runTool: exec failed\n";
        ssize_t ignored = write(STDERR_FILENO, failed, sizeof(failed) - 1);
        (void)ignored;
        _exit(127);
    }
    setpgid(pid, pid);  // also from here, so that the group exists before any kill

    close(inPipe[0]);
    close(outPipe[1]);
    close(errPipe[1]);
    if (childOut != outPipe[1]) {
        close(childOut);
    }
    int inFd = inPipe[1];
    int outFd = outPipe[0];
    int errFd = errPipe[0];
    fcntl(inFd, F_SETFL, O_NONBLOCK);
    std::size_t written = 0;
    if (run.input.empty()) {
        closeIfOpen(inFd);
    }

    const auto deadline = started + run.timeout;
    char buffer[4096];
    while (outFd >= 0 || errFd >= 0) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            result.timedOut = true;
            kill(-pid, SIGKILL);
            break;
        }
        pollfd fds[3];
        int count = 0;
        auto add = [&](int fd, short events) {
            if (fd >= 0) {
                fds[count].fd = fd;
                fds[count].events = events;
                fds[count].revents = 0;
                ++count;
            }
        };
        add(outFd, POLLIN);
        add(errFd, POLLIN);
        add(inFd, POLLOUT);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        if (poll(fds, count, static_cast<int>(left < 100 ? left : 100)) < 0 && errno != EINTR) {
            break;
        }
        for (int i = 0; i < count; ++i) {
            if (fds[i].revents == 0) {
                continue;
            }
            if (fds[i].fd == inFd) {
                const ssize_t n = write(inFd, run.input.data() + written, run.input.size() - written);
                if (n > 0) {
                    written += static_cast<std::size_t>(n);
                }
                if (n < 0 || written == run.input.size()) {
                    closeIfOpen(inFd);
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
    closeIfOpen(inFd);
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
    // Whatever the program started in its group and left behind.
    result.groupGone = kill(-pid, 0) != 0 && errno == ESRCH;
    if (!result.groupGone) {
        kill(-pid, SIGKILL);
    }
    return result;
}

}  // namespace vesk_test
