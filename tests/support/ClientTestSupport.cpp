/*
 * Implements the client-library test helpers: a log capture that routes the library's output to a
 * temporary file and reads it back, the credential set matching the fake service, a polling wait,
 * client construction retried until the client leaves INITIAL, and a thread count taken from
 * /proc. Each is independent; makeClient and waitConnected are meant to be used in that order,
 * with waitConnected built on eventually.
 */
#include "ClientTestSupport.h"

#include <dirent.h>

#include <thread>

#include "FakeAgentService.h"

namespace vesk_test {

using namespace Velmo::ServiceAPI;

LogCapture::LogCapture() : _file(std::tmpfile())
{
    // The client library writes to this file until the destructor resets the stream; if tmpfile
    // failed, the null pointer is passed as is.
    ServiceAPIClient::setOutputStream(_file);
}

LogCapture::~LogCapture()
{
    // The stream is unset before the file is closed, so the library is no longer pointed at a
    // closed FILE.
    ServiceAPIClient::setOutputStream(nullptr);
    if (_file != nullptr) {
        std::fclose(_file);
    }
}

std::string LogCapture::text() const
{
    if (_file == nullptr) {
        return "";
    }
    std::fflush(_file);
    std::string content;
    // The position is remembered and restored after reading, because the library keeps writing at
    // the current position; leaving it elsewhere would make later lines overwrite earlier ones.
    const long end = std::ftell(_file);
    std::rewind(_file);
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), _file)) > 0) {
        content.append(buffer, n);
    }
    std::fseek(_file, end, SEEK_SET);
    return content;
}

CertificatesInfo matchingCertificates()
{
    CertificatesInfo certificates;
    certificates.setServerKey(FAKE_SERVER_PUBLIC_KEY);
    // The certificate pair is passed exactly as written.
    certificates.setCertificate("OTl>K+Bi(iey{(Ihbcol2O4n}JSsF^qf)Ln7ObO[", "a1Z$<L.FYPWO]1pIZF68:O>f)jfyJp8+.T4/+DTl");
    return certificates;
}

bool eventually(const std::function<bool()>& cond, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The condition is checked before the deadline, so one that already holds returns true even
    // with a zero timeout.
    while (!cond()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::unique_ptr<ServiceAPIClient> makeClient(const CertificatesInfo& certificates, const std::string& identity)
{
    std::unique_ptr<ServiceAPIClient> client;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    do {
        // The previous client is destroyed before the next is built, so two clients never exist at
        // once while the endpoint is rebound.
        client.reset();
        client.reset(new ServiceAPIClient(identity, certificates));
        if (client->connectionState() != ClientContext::INITIAL) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    // After 5 s the last client is returned even if it is still INITIAL; callers must check its
    // state.
    return client;
}

bool waitConnected(ServiceAPIClient& client, std::chrono::milliseconds timeout)
{
    return eventually([&] { return client.connectionState() == ClientContext::CONNECTED; }, timeout);
}

int threadCount()
{
    int count = 0;
    DIR* dir = opendir("/proc/self/task");
    // -1 tells callers that /proc is unavailable, which is distinct from a real count.
    if (dir == nullptr) {
        return -1;
    }
    while (dirent* entry = readdir(dir)) {
        // Skips the "." and ".." entries, so each remaining entry is one thread.
        if (entry->d_name[0] != '.') {
            ++count;
        }
    }
    closedir(dir);
    return count;
}

}  // namespace vesk_test
