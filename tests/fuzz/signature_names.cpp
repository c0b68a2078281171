// File names of a signature directory through the name grammar of
// "--update --path": any name a file can have (no "/", no NUL, at most 255
// bytes) either is refused or fills a record whose path is the file's.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "Console.h"
#include "UpdateCommand.h"

namespace {

std::string directory()
{
    static const std::string made = [] {
        // Printed lines go nowhere.
        if (std::freopen("/dev/null", "w", stdout) == nullptr) {
            std::abort();
        }
        char pattern[] = "/tmp/vesk-fuzz-names-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            std::abort();
        }
        return std::string(pattern);
    }();
    return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string name(reinterpret_cast<const char*>(data), size < 255 ? size : 255);
    for (char& c : name) {
        if (c == '/' || c == '\0') {
            c = '_';
        }
    }
    if (name.empty() || name == "." || name == "..") {
        return 0;
    }
    const std::string folder = directory();
    const std::string path = folder + "/" + name;
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    if (fd < 0) {
        return 0;
    }
    close(fd);
    UpdateCommand command(nullptr);
    Record record;
    bool parsed = false;
    try {
        parsed = command.parseSignatureFile(folder, name, record);
    } catch (const std::exception&) {
        // A date the parser cannot take ends the command with its error.
    }
    unlink(path.c_str());
    if (parsed && record.value("filepath", std::string()) != path) {
        std::abort();
    }
    return 0;
}
