/*
 * Loads libcurl at run time with dlopen and resolves four of its easy-interface functions, so the
 * program runs without linking against it. The constructor throws a string literal when any of the
 * four is missing. Each method forwards its arguments to the resolved function. The setopt
 * overloads hand each value on in a type the variadic curl_easy_setopt can take.
 */
#include "CurlLibrary.h"

#include <cstdio>

#include <dlfcn.h>

#include "SystemHelpers.h"

namespace {

// Tried in this order, the unversioned name first; the first name dlopen opens is kept.
const char* const kLinuxNames[] = {"libcurl.so", "libcurl.so.3", "libcurl.so.4"};
const char* const kOtherNames[] = {"libcurl.dylib", "libcurl.3.dylib", "libcurl.4.dylib"};

template <typename Function>
void lookUp(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
}

}  // namespace

CurlLibrary::CurlLibrary()
    : library(nullptr), setoptFunction(nullptr), initFunction(nullptr), cleanupFunction(nullptr),
      performFunction(nullptr)
{
    const bool onLinux = isLINUX();
    // When no name opens, library stays null, no lookup runs, and the check below throws.
    for (const char* name : onLinux ? kLinuxNames : kOtherNames) {
        library = dlopen(name, RTLD_LAZY);
        if (library != nullptr) {
            break;
        }
    }
    if (library != nullptr) {
        lookUp(library, "curl_easy_init", initFunction);
        lookUp(library, "curl_easy_cleanup", cleanupFunction);
        lookUp(library, "curl_easy_setopt", setoptFunction);
        lookUp(library, "curl_easy_perform", performFunction);
    }
    if (initFunction == nullptr || cleanupFunction == nullptr || setoptFunction == nullptr ||
        performFunction == nullptr) {
        // dlerror gives null when no loader error is pending, so an empty text is printed then.
        const char* error = dlerror();
        std::fprintf(stderr, "Error loading libcurl: %s\n", error != nullptr ? error : "");
        std::fflush(stderr);
        // Throws a const char*, not a std::exception, so only a handler for that pointer type
        // catches it.
        throw onLinux ? "Cannot load libcurl.so" : "Cannot load libcurl.dylib";
    }
}

CURL* CurlLibrary::easyInit()
{
    return initFunction();
}

void CurlLibrary::easyCleanup(CURL* handle)
{
    cleanupFunction(handle);
}

CURLcode CurlLibrary::easyPerform(CURL* handle)
{
    return performFunction(handle);
}

void CurlLibrary::setopt(CURL* handle, CURLoption option, const char* text)
{
    setoptFunction(handle, option, text);
}

void CurlLibrary::setopt(CURL* handle, CURLoption option, bool value)
{
    // The bool goes through as a long of 0 or 1, since a variadic bool would otherwise be promoted
    // to int.
    setoptFunction(handle, option, static_cast<long>(value));
}

void CurlLibrary::setopt(CURL* handle, CURLoption option, long value)
{
    setoptFunction(handle, option, value);
}

void CurlLibrary::setopt(CURL* handle, CURLoption option, void* data)
{
    setoptFunction(handle, option, data);
}

void CurlLibrary::setopt(CURL* handle, CURLoption option, WriteFunction function)
{
    setoptFunction(handle, option, function);
}

void CurlLibrary::setopt(CURL* handle, CURLoption option, ProgressFunction function)
{
    setoptFunction(handle, option, function);
}
