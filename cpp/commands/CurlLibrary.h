// libcurl, loaded at run time: the library is looked up by its usual file
// names and the four easy-interface functions the HTTP client needs are
// taken from it. The library stays loaded until the program ends.
#pragma once

#include <curl/curl.h>

class CurlLibrary {
public:
    typedef size_t (*WriteFunction)(char* bytes, size_t size, size_t count, void* data);
    typedef int (*ProgressFunction)(void* data, curl_off_t downloadTotal, curl_off_t downloaded,
                                    curl_off_t uploadTotal, curl_off_t uploaded);

    // Loads libcurl and finds its functions. When that fails, writes
    // "Error loading libcurl: <loader error>" to standard error and throws the
    // character string "Cannot load libcurl.so" ("Cannot load libcurl.dylib"
    // on other systems than Linux).
    CurlLibrary();

    CurlLibrary(const CurlLibrary&) = delete;
    CurlLibrary& operator=(const CurlLibrary&) = delete;

    CURL* easyInit();
    void easyCleanup(CURL* handle);
    CURLcode easyPerform(CURL* handle);

    // curl_easy_setopt, one form per value type; its result is not looked at.
    void setopt(CURL* handle, CURLoption option, const char* text);
    void setopt(CURL* handle, CURLoption option, bool value);
    void setopt(CURL* handle, CURLoption option, long value);
    void setopt(CURL* handle, CURLoption option, void* data);
    void setopt(CURL* handle, CURLoption option, WriteFunction function);
    void setopt(CURL* handle, CURLoption option, ProgressFunction function);

private:
    void* library;
    CURLcode (*setoptFunction)(CURL*, CURLoption, ...);
    CURL* (*initFunction)();
    void (*cleanupFunction)(CURL*);
    CURLcode (*performFunction)(CURL*);
};
