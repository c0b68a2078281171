/*
 * Implements the test helpers with POSIX calls: FakeCommands and TempDir both get a fresh
 * directory from makeTempDir and remove it with everything in it through removeTree, while
 * ScopedEnv saves and restores one environment variable. A fake command is a /bin/sh script that
 * first appends its arguments to a sibling "<name>.calls" file and then runs its body; calls()
 * reads that file back and path() puts the directory in front of PATH.
 */
#include "FakeCommands.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk_test {

namespace {

int removeEntry(const char* path, const struct stat*, int, struct FTW*)
{
    return remove(path);
}

void removeTree(const std::string& path)
{
    if (!path.empty()) {
        // FTW_DEPTH visits a folder's contents before the folder, so remove() finds each folder
        // already empty; FTW_PHYS removes symbolic links instead of following them; 16 caps the
        // descriptors nftw keeps open.
        nftw(path.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
}

std::string makeTempDir(const char* prefix)
{
    const char* tmp = std::getenv("TMPDIR");
    // With TMPDIR unset this gives "/tmp/vesk-test-XXXXXX"; mkdtemp overwrites the X's in place,
    // hence the writable copy with its terminator.
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" + prefix + "XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary directory");
    }
    return buffer.data();
}

// The text as one single-quoted shell word.
std::string quoted(const std::string& text)
{
    std::string result = "'";
    for (char c : text) {
        // Each quote closes the word, adds an escaped quote and reopens it: it's becomes
        // 'it'\''s'; everything else, $ included, stays literal.
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return result + "'";
}

}  // namespace

FakeCommands::FakeCommands() : _dir(makeTempDir("vesk-fake-commands-")) {}

FakeCommands::~FakeCommands()
{
    removeTree(_dir);
}

void FakeCommands::add(const std::string& name, const std::string& body)
{
    const std::string file = _dir + "/" + name;
    {
        // The inner scope closes the stream so the script is complete on disk before chmod.
        std::ofstream out(file.c_str(), std::ios::trunc);
        // "$*" joins the arguments with spaces, so `cmd a b` and `cmd "a b"` record the same line.
        out << "#!/bin/sh\n"
            << "printf '%s\\n' \"$*\" >> " << quoted(_dir + "/" + name + ".calls") << "\n"
            << body << "\n";
    }
    chmod(file.c_str(), 0755);
}

void FakeCommands::addPrinting(const std::string& name, const std::string& output)
{
    add(name, "printf '%s' " + quoted(output));
}

std::vector<std::string> FakeCommands::calls(const std::string& name) const
{
    std::vector<std::string> lines;
    // A command never called has no .calls file; the stream then fails and the list is empty.
    std::ifstream in((_dir + "/" + name + ".calls").c_str());
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

std::string FakeCommands::path() const
{
    const char* current = std::getenv("PATH");
    // Putting the directory first makes each fake shadow any real command of the same name.
    return _dir + ":" + (current != nullptr ? current : "/usr/bin:/bin");
}

ScopedEnv::ScopedEnv(const std::string& name, const std::optional<std::string>& value) : _name(name)
{
    const char* previous = std::getenv(name.c_str());
    // An unset variable leaves _previous empty, so the destructor unsets it rather than setting it
    // to "".
    if (previous != nullptr) {
        _previous = previous;
    }
    if (value) {
        setenv(name.c_str(), value->c_str(), 1);
    } else {
        unsetenv(name.c_str());
    }
}

ScopedEnv::~ScopedEnv()
{
    if (_previous) {
        setenv(_name.c_str(), _previous->c_str(), 1);
    } else {
        unsetenv(_name.c_str());
    }
}

TempDir::TempDir() : _path(makeTempDir("vesk-test-")) {}

TempDir::~TempDir()
{
    removeTree(_path);
}

std::string readText(const std::string& path)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string TempDir::write(const std::string& name, const std::string& content) const
{
    const std::string file = _path + "/" + name;
    // For "a/b/c.txt" this makes "a" and then "a/b"; mkdir failing on a folder that already exists
    // is ignored.
    for (std::string::size_type slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
        mkdir((_path + "/" + name.substr(0, slash)).c_str(), 0755);
    }
    std::ofstream out(file.c_str(), std::ios::binary | std::ios::trunc);
    out << content;
    return file;
}

}  // namespace vesk_test
