#include "HttpClient.h"

#include <algorithm>
#include <cstring>

namespace {

// Ends a request at once when a limit ends it, also while a name lookup is
// under way (libcurl 7.87 and later). Headers older than that lack the
// name; the number is the one libcurl gave the option, which an older
// library refuses as unknown and leaves alone. Headers that name the option
// check the number.
constexpr long kQuickExitNumber = 322;
#if LIBCURL_VERSION_NUM >= 0x075700
static_assert(CURLOPT_QUICK_EXIT == CURLOPTTYPE_LONG + kQuickExitNumber,
              "the number of CURLOPT_QUICK_EXIT used with older headers is not libcurl's");
const CURLoption kQuickExit = CURLOPT_QUICK_EXIT;
#else
const CURLoption kQuickExit = static_cast<CURLoption>(CURLOPTTYPE_LONG + kQuickExitNumber);
#endif

}  // namespace

HttpClient::HttpClient(bool followLocation) : followLocation(followLocation), library(nullptr), handle(nullptr)
{
    loadLibrary();
    handle = easyInit();
}

HttpClient::~HttpClient()
{
    easyCleanup();
    releaseLibrary();
}

bool HttpClient::fetch(const std::string& address, bool verbose, void* data, WriteFunction write)
{
    setopt(CURLOPT_URL, address.c_str());
    setopt(CURLOPT_VERBOSE, verbose);
    setopt(CURLOPT_HEADER, 1L);
    setopt(CURLOPT_WRITEDATA, data);
    setopt(CURLOPT_WRITEFUNCTION, write != nullptr ? write : &HttpClient::writeToString);
    if (followLocation) {
        setopt(CURLOPT_FOLLOWLOCATION, 1L);
    }
    setopt(CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
    setopt(CURLOPT_LOW_SPEED_LIMIT, kLowSpeedBytes);
    setopt(CURLOPT_LOW_SPEED_TIME, kLowSpeedSeconds);
    setopt(CURLOPT_TIMEOUT, kWholeFetchSeconds);
    arrived = Arrived();
    setopt(CURLOPT_HEADERFUNCTION, &HttpClient::countHeader);
    setopt(CURLOPT_HEADERDATA, static_cast<void*>(&arrived));
    setopt(CURLOPT_XFERINFOFUNCTION, &HttpClient::countBodies);
    setopt(CURLOPT_XFERINFODATA, static_cast<void*>(&arrived));
    setopt(CURLOPT_NOPROGRESS, 0L);
    setopt(kQuickExit, 1L);
    return easyPerform() != CURLE_OK;
}

size_t HttpClient::countHeader(char* bytes, size_t size, size_t count, void* data)
{
    Arrived& a = *static_cast<Arrived*>(data);
    const size_t length = size * count;
    if (length >= 5 && std::memcmp(bytes, "HTTP/", 5) == 0) {
        a.earlierBodies += a.body;
        a.body = 0;
    }
    a.headers += static_cast<curl_off_t>(length);
    return length;
}

int HttpClient::countBodies(void* data, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t)
{
    Arrived& a = *static_cast<Arrived*>(data);
    // The count of a new response may be reported before its status line
    // reaches countHeader: a smaller count is a new response too.
    if (downloaded < a.body) {
        a.earlierBodies += a.body;
    }
    a.body = downloaded;
    return a.headers + a.earlierBodies + a.body > kMaxArrivedBytes ? 1 : 0;
}

size_t HttpClient::writeToString(char* bytes, size_t size, size_t count, void* data)
{
    if (data == nullptr) {
        return 0;
    }
    std::string& kept = *static_cast<std::string*>(data);
    const size_t room = kept.size() < kMaxKeptBytes ? kMaxKeptBytes - kept.size() : 0;
    const size_t taken = std::min(size * count, room);
    kept.append(bytes, taken);
    return taken;
}
