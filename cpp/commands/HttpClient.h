// One reusable HTTP client: a libcurl easy handle that keeps its options
// between requests. The response headers reach the write function together
// with the body.
//
// Every request is bounded, so that no server or proxy can hold the tool:
// - at most kConnectSeconds to look the name up and connect (one that never
//   completes the connection, name servers that never answer);
// - an end once less than kLowSpeedBytes per second has arrived for
//   kLowSpeedSeconds (one that accepts and never answers, or stops sending);
// - an end once more than kMaxArrivedBytes have arrived in all,
//   redirections included (one that sends without end, also in the body of a
//   redirection, which libcurl reads and drops without handing it on). The
//   bytes counted are the header lines of every response, status lines and
//   trailer lines included (libcurl hands each of them to the header
//   function), and the body bytes of every response as libcurl counts them,
//   after the chunked framing is taken off. Chunk sizes and chunk
//   extensions are not counted, nor is a header line until it is complete
//   (libcurl itself refuses one that grows too long); the time limits end a
//   server that sends only such bytes. The count is checked whenever
//   libcurl reports progress (as bytes arrive, and at least once a second),
//   so a request may take in somewhat more than kMaxArrivedBytes before it
//   ends;
// - with writeToString (which the URL tests' write function forwards to),
//   no more than kMaxKeptBytes kept, the first of what was handed on;
// - at most kWholeFetchSeconds in all, redirections included (one that
//   sends a few bytes now and then, which restarts the low-speed clock).
// When a limit ends a request, libcurl returns at once, without waiting for
// a name lookup still under way (libcurl 7.87 and later; an older libcurl
// waits until the system's resolver gives up). The sources also build
// against older libcurl headers.
#pragma once

#include <cstddef>
#include <string>

#include <curl/curl.h>

class CurlLibrary;

class HttpClient {
public:
    typedef size_t (*WriteFunction)(char* bytes, size_t size, size_t count, void* data);
    typedef int (*ProgressFunction)(void* data, curl_off_t downloadTotal, curl_off_t downloaded,
                                    curl_off_t uploadTotal, curl_off_t uploaded);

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
    // The most that may arrive for one request, every response of its
    // redirections together (the bytes counted are listed above).
    static constexpr curl_off_t kMaxArrivedBytes = 4 * 1024 * 1024;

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
    // What has arrived so far for the request under way.
    struct Arrived {
        curl_off_t headers = 0;        // header lines, of every response
        curl_off_t earlierBodies = 0;  // bodies of the responses before this one
        curl_off_t body = 0;           // this response's body, as libcurl last reported it
    };
    // The header function: counts each header line; a status line begins
    // the next response, whose body libcurl counts from 0 again.
    static size_t countHeader(char* bytes, size_t size, size_t count, void* data);
    // The progress function: counts the body bytes libcurl reports and
    // ends the request (non-zero) once more than kMaxArrivedBytes arrived.
    static int countBodies(void* data, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t uploadTotal,
                           curl_off_t uploaded);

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
    void setopt(CURLoption option, ProgressFunction function);

    bool followLocation;
    // The loaded libcurl (current generation; owned). Null in the first.
    CurlLibrary* library;
    CURL* handle;
    Arrived arrived;  // of the request under way; the handle's callbacks point here
};
