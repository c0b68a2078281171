// Fake shell commands for the tests: small scripts in a temporary directory
// that is put first on PATH, each of which records its arguments.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace vesk_test {

class FakeCommands {
public:
    FakeCommands();   // makes the directory
    ~FakeCommands();  // removes it with everything in it

    FakeCommands(const FakeCommands&) = delete;
    FakeCommands& operator=(const FakeCommands&) = delete;

    // Adds the command name: a /bin/sh script that first appends its
    // arguments, one line per call, to the file calls(name) reads, then runs
    // body.
    void add(const std::string& name, const std::string& body);
    // A command that prints output and nothing else.
    void addPrinting(const std::string& name, const std::string& output);

    // The argument lines recorded by the calls of name, in order.
    std::vector<std::string> calls(const std::string& name) const;

    const std::string& dir() const { return _dir; }
    // The directory followed by the test process's own PATH.
    std::string path() const;

private:
    std::string _dir;
};

// Sets (or, with nullopt, removes) an environment variable of the test
// process while it lives.
class ScopedEnv {
public:
    ScopedEnv(const std::string& name, const std::optional<std::string>& value);
    ~ScopedEnv();

    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string _name;
    std::optional<std::string> _previous;
};

// The whole content of a file; empty when it cannot be read.
std::string readText(const std::string& path);

// A new temporary directory; removed with its contents by the destructor.
class TempDir {
public:
    TempDir();
    ~TempDir();

    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return _path; }
    // Writes a file below the directory, making the folders of its name on
    // the way, and returns its path.
    std::string write(const std::string& name, const std::string& content) const;

private:
    std::string _path;
};

}  // namespace vesk_test
