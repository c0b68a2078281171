// One reusable HTTP client: a libcurl easy handle that keeps its options
// between requests. The response headers reach the write function together
// with the body.
//
// Every request is bounded, so that no server or proxy can hold the tool:
// - at most kConnectSeconds to connect (one that never completes the
//   connection);
// - an end once less than kLowSpeedBytes per second has arrived for
//   kLowSpeedSeconds (one that accepts and never answers, or stops sending);
// - with writeToString (which the URL tests' write function forwards to),
//   an end as soon as a byte arrives beyond the kMaxKeptBytes kept (one
//   that sends without end);
// - at most kWholeFetchSeconds in all, redirections included (one that
//   sends a few bytes now and then, which restarts the low-speed clock).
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
    static constexpr long kWholeFetchSeconds = 60;
    // The most that writeToString keeps in one text (headers included).
    static constexpr size_t kMaxKeptBytes = 4 * 1024 * 1024;

    // Requests address and hands what arrives to write (writeToString when
    // null) with data. True when the request fails, also when it ended by
    // one of the limits; what arrived until then has reached write.
    bool fetch(const std::string& address, bool verbose, void* data, WriteFunction write);

    // Appends the size * count received bytes to the std::string that data
    // points to, as many of them as fit in kMaxKeptBytes, and returns how
    // many it took: fewer than received (which makes libcurl end the
    // transfer) once the text is full. 0 when data is null.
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
