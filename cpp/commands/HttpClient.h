// One reusable HTTP client: a libcurl easy handle that keeps its options
// between requests. The response headers reach the write function together
// with the body.
//
// Every request is bounded, so that a server or proxy that accepts and never
// answers, or answers without end, cannot hold the tool: at most
// kConnectSeconds to connect, and the request ends once less than
// kLowSpeedBytes per second has arrived for kLowSpeedSeconds.
#pragma once

#include <cstddef>
#include <string>

#include <curl/curl.h>

class CurlLibrary;

class HttpClient {
public:
    typedef size_t (*WriteFunction)(char* bytes, size_t size, size_t count, void* data);

    // Makes libcurl ready (the current generation loads it here and throws
    // when it cannot, see CurlLibrary) and creates the easy handle.
    explicit HttpClient(bool followLocation);
    virtual ~HttpClient();

    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    static constexpr long kConnectSeconds = 10;
    static constexpr long kLowSpeedBytes = 1;
    static constexpr long kLowSpeedSeconds = 30;
    // What writeToString keeps of one response.
    static constexpr size_t kMaxKeptBytes = 4 * 1024 * 1024;

    // Requests address and hands what arrives to write (writeToString when
    // null) with data. True when the request fails (also when it ended by
    // one of the limits).
    bool fetch(const std::string& address, bool verbose, void* data, WriteFunction write);

    // Appends the size * count received bytes to the std::string that data
    // points to, as long as it holds less than kMaxKeptBytes; the rest is
    // dropped, and the transfer goes on. 0 (which ends the transfer) when
    // data is null.
    static size_t writeToString(char* bytes, size_t size, size_t count, void* data);

private:
    // The libcurl calls, each generation's own (HttpClientCalls.cpp): the
    // current generation makes them through the library it loads at run
    // time, the first straight to the libcurl it links.
    void loadLibrary();
    void releaseLibrary();
    CURL* easyInit();
    void easyCleanup();
    CURLcode easyPerform();
    void setopt(CURLoption option, const char* text);
    void setopt(CURLoption option, bool value);
    void setopt(CURLoption option, long value);
    void setopt(CURLoption option, void* data);
    void setopt(CURLoption option, WriteFunction function);

    bool followLocation;
    // The loaded libcurl (current generation; owned). Null in the first.
    CurlLibrary* library;
    CURL* handle;
};
