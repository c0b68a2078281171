#include "HttpClient.h"

#include <algorithm>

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
    return easyPerform() != CURLE_OK;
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
