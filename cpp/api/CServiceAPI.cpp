/*
 * Implements the client side of the service connection and one typed method per remote operation.
 * The constructor opens the connection: it sends the client library's output to the null device,
 * loads the key pair, creates the client, registers itself for state changes and, when asked,
 * waits for the connected state, raising a failure if it never comes. Each remote method builds a
 * CApiCall on its own stack with the service and operation names, fills the argument message,
 * executes it and converts the result. The Configuration methods share one template that adds the
 * option's profile and key and, in the current generation, prints an error line before rethrowing.
 */
#include "CServiceAPI.h"

#include <chrono>
#include <cstring>
#include <iostream>
#include <utility>
#include <new>
#include <sstream>

#include <unistd.h>

#include "CApiCall.h"
#include "Failure.h"
#include "Generation.h"
#include "Console.h"
#include "CurveKeys.h"
#include "ResultConverters.h"
#include "TextForms.h"
#include "formatString.h"

using Velmo::ServiceAPI::CertificatesInfo;
using Velmo::ServiceAPI::ClientContext;
using Velmo::ServiceAPI::ServiceAPIClient;

// If the wait runs out, the client is torn down here before the failure is raised, because a
// constructor that throws does not run its destructor. Without waiting, the object is handed back
// right after connect, possibly before the connection is up.
CServiceAPI::CServiceAPI(bool waitForConnection) : _client(nullptr), _nullStream(nullptr)
{
    connect();
    if (!waitForConnection) {
        return;
    }
    // wait_for evaluates this under the mutex, before each pause and after each wake-up.
    const auto connected = [this] { return _client->connectionState() == ClientContext::CONNECTED; };
    {
        std::unique_lock<std::mutex> lock(_connectedMutex);
        // A check, then a pause cut short when the client reports the
        // connection, and a check again: CONNECTION_CHECKS + 1 times.
        for (int counter = CONNECTION_CHECKS; counter >= 0; --counter) {
            // True as soon as connected holds, at the latest after CONNECTION_CHECK_INTERVAL_US
            // microseconds; false means this pause ran out with no connection.
            if (_connectedChanged.wait_for(lock, std::chrono::microseconds(CONNECTION_CHECK_INTERVAL_US), connected)) {
                return;
            }
        }
    }
    // Asked only after all the waits ran out, to tell a refused key exchange from a plain
    // time-out; the failure raised is the same either way.
    if (_client->handshakeRefused()) {
        // Standard output and the failure stay as they are; this line says why.
        std::cerr << "vesk-tool: the service refused the connection's key exchange (" << VESK_SERVER_PUBLIC_KEY_VAR
                  << ", " << VESK_CLIENT_PUBLIC_KEY_VAR << " and " << VESK_CLIENT_SECRET_KEY_VAR
                  << " must match the service's keys)" << std::endl;
    }
    disconnect();
    raiseFailure("Connection timeout", "");
}

void CServiceAPI::onConnectionStateChange(const ClientContext::ConnectionState& state)
{
    // Other states wake nobody; a lost connection is not reported to the waiter.
    if (state == ClientContext::CONNECTED) {
        // The state is stored before the listeners hear of it; taking the
        // mutex orders the wake-up with a waiter between its test and its
        // sleep.
        { std::lock_guard<std::mutex> lock(_connectedMutex); }
        _connectedChanged.notify_all();
    }
}

CServiceAPI::~CServiceAPI()
{
    // disconnect resets _client, so after an explicit disconnect the destructor does nothing more.
    if (_client != nullptr) {
        disconnect();
    }
}

std::string CServiceAPI::clientIdentity()
{
    std::ostringstream identity;
    // The generation's prefix followed by the process id, so two tools running at the same time
    // present different identities.
    identity << (kFirstGeneration ? "vesk-tool-" : "vesk-client-api-") << getpid();
    return identity.str();
}

bool CServiceAPI::connect()
{
    // From here until disconnect resets it, the client library's output goes to the null device.
    _nullStream = std::fopen("/dev/null", "w");
    ServiceAPIClient::setOutputStream(_nullStream);

    CurveKeys keys;
    // loadCurveKeys is given standard error for its own messages; the failure raised after it
    // carries only a generic text.
    if (!loadCurveKeys(keys, std::cerr)) {
        // disconnect closes the null stream opened above before the failure leaves.
        disconnect();
        raiseFailure("Create service connection error", "");
    }
    CertificatesInfo certificates;
    certificates.setServerKey(keys.serverPublic.c_str());
    certificates.setCertificate(keys.clientPublic.c_str(), keys.clientSecret.c_str());

    // nothrow new yields null instead of throwing when allocation fails, so that case raises the
    // same failure as a key error.
    _client = new (std::nothrow) ServiceAPIClient(clientIdentity(), certificates);
    if (_client == nullptr) {
        disconnect();
        raiseFailure("Create service connection error", "");
    }
    // From here onConnectionStateChange hears the client's state changes; the constructor's wait
    // depends on it.
    _client->addConnectionStateListener(this);
    return true;
}

void CServiceAPI::disconnect()
{
    // Each resource is checked and reset, so disconnect can run on a half-built connection or more
    // than once. The listener is removed before the client is deleted.
    if (_client != nullptr) {
        _client->removeConnectionStateListener(this);
        delete _client;
        _client = nullptr;
    }
    // The library's output stream is reset before the file behind it is closed.
    ServiceAPIClient::setOutputStream(nullptr);
    if (_nullStream != nullptr) {
        std::fclose(_nullStream);
        _nullStream = nullptr;
    }
}

// ---------------------------------------------------------------------------
// Remote operations
// ---------------------------------------------------------------------------

using namespace Velmo::ServiceAPI;

namespace {


template <typename Message>
void setOptionKey(Message* message, const CServiceAPI::Profile& profile, const std::string& key)
{
    message->set_profile(profile);
    message->set_key(key.c_str());
}

// One "Configuration" call: the option's profile and key in the argument,
// `fill` for the rest of it, `read` for what the caller gets back. A failure
// prints the error line and goes on unchanged.
template <typename Args, typename Result, typename Fill, typename Read>
auto configurationCall(IServiceConnection* connection, const char* operation, const CServiceAPI::Profile& profile,
                       const std::string& key, Fill fill, Read read) -> decltype(read(std::declval<const Result&>()))
{
    // The call is built outside the try, so a request that cannot be created propagates without
    // the error line; only executing and reading are covered.
    CApiCall<Args, Result> call(connection, "Configuration", operation);
    Args* args = call.request()->args();
    setOptionKey(args, profile, key);
    fill(*args);
    try {
        return read(*call.execute());
    } catch (...) {
        // The first generation lets the failure pass without a line.
        if constexpr (kFirstGeneration) {
            throw;
        }
        // Operations named "set..." carry a value, which the line does not print; ", ..." stands
        // in its place, as in "ERROR calling Configuration.setInt('<profile>','<key>', ...)".
        const bool writes = std::strncmp(operation, "set", 3) == 0;
        printLine(formatString("ERROR calling Configuration.%s('%s','%s'%s)", operation,
                                             configurationProfileToString(profile).c_str(), key.c_str(),
                                             writes ? ", ..." : ""));
        throw;
    }
}

// noValue leaves the argument as setOptionKey made it, for the getters; readValue returns the
// reply's single value; readValues converts its repeated field with toVector.
const auto noValue = [](auto&) {};
const auto readValue = [](const auto& result) { return result.value(); };
const auto readValues = [](const auto& result) { return toVector(result.value()); };

// The UTC time value (100-ns units since 1582-10-15) that travels for a
// timestamp, and back.
uint64_t toUtcTimeValue(const Poco::Timestamp& time)
{
    return static_cast<uint64_t>(time.utcTime());
}

Poco::Timestamp fromUtcTimeValue(uint64_t value)
{
    return Poco::Timestamp::fromUtcTime(static_cast<Poco::Timestamp::UtcTimeVal>(value));
}

}  // namespace

int CServiceAPI::reportTimespan(const std::string& text)
{
    // Exact, case-sensitive match: "day" or any other text gives TIMESPAN_NONE.
    if (text == "DAY") {
        return DAY;
    }
    if (text == "WEEK") {
        return WEEK;
    }
    if (text == "MONTH") {
        return MONTH;
    }
    return TIMESPAN_NONE;
}

// --- "Configuration" --------------------------------------------------------

bool CServiceAPI::getBool(const Profile& profile, const std::string& key)
{
    // Returns the service's answer; on failure the current generation prints the error line and
    // the exception goes on to the caller.
    return configurationCall<MsgArgsOptionKey, MsgArgsOptionBool>(this, "getBool", profile, key, noValue, readValue);
}

bool CServiceAPI::setBool(const Profile& profile, const std::string& key, bool value)
{
    // Returns the value in the service's reply rather than value itself.
    return configurationCall<MsgArgsOptionBool, MsgArgsOptionBool>(
        this, "setBool", profile, key, [value](MsgArgsOptionBool& args) { args.set_value(value); }, readValue);
}

uint64_t CServiceAPI::getInt(const Profile& profile, const std::string& key)
{
    return configurationCall<MsgArgsOptionKey, MsgArgsOptionInt>(this, "getInt", profile, key, noValue, readValue);
}

uint64_t CServiceAPI::setInt(const Profile& profile, const std::string& key, uint64_t value)
{
    return configurationCall<MsgArgsOptionInt, MsgArgsOptionInt>(
        this, "setInt", profile, key, [value](MsgArgsOptionInt& args) { args.set_value(value); }, readValue);
}

std::vector<uint64_t> CServiceAPI::getListInt(const Profile& profile, const std::string& key)
{
    return configurationCall<MsgArgsOptionKey, MsgArgsOptionListInt>(this, "getListInt", profile, key, noValue,
                                                                     readValues);
}

std::vector<uint64_t> CServiceAPI::setListInt(const Profile& profile, const std::string& key,
                                              const std::vector<uint64_t>& values)
{
    return configurationCall<MsgArgsOptionListInt, MsgArgsOptionListInt>(
        this, "setListInt", profile, key,
        [&values](MsgArgsOptionListInt& args) {
            // An empty vector sends the key with no values.
            for (uint64_t value : values) {
                args.add_value(value);
            }
        },
        readValues);
}

std::string CServiceAPI::getString(const Profile& profile, const std::string& key)
{
    return configurationCall<MsgArgsOptionKey, MsgArgsOptionString>(this, "getString", profile, key, noValue,
                                                                    readValue);
}

std::string CServiceAPI::setString(const Profile& profile, const std::string& key, const std::string& value)
{
    return configurationCall<MsgArgsOptionString, MsgArgsOptionString>(
        this, "setString", profile, key, [&value](MsgArgsOptionString& args) { args.set_value(value); },
        readValue);
}

std::vector<std::string> CServiceAPI::getListString(const Profile& profile, const std::string& key)
{
    return configurationCall<MsgArgsOptionKey, MsgArgsOptionListString>(this, "getListString", profile, key,
                                                                        noValue, readValues);
}

std::vector<std::string> CServiceAPI::setListString(const Profile& profile, const std::string& key,
                                                    const std::vector<std::string>& values)
{
    return configurationCall<MsgArgsOptionListString, MsgArgsOptionListString>(
        this, "setListString", profile, key,
        [&values](MsgArgsOptionListString& args) {
            for (const std::string& value : values) {
                args.add_value(value);
            }
        },
        readValues);
}

Poco::Timestamp CServiceAPI::getTime(const Profile& profile, const std::string& key)
{
    // A time is kept as an integer option holding the UTC time value.
    return fromUtcTimeValue(getInt(profile, key));
}

Poco::Timestamp CServiceAPI::setTime(const Profile& profile, const std::string& key, const Poco::Timestamp& time)
{
    return fromUtcTimeValue(setInt(profile, key, toUtcTimeValue(time)));
}

// --- "Logger" ---------------------------------------------------------------

std::string CServiceAPI::getModulesLogLevel()
{
    CApiCall<MsgArgsNone, MsgArgsLogLevels> call(this, "Logger", "getModulesLogLevel");
    return call.execute()->logconfigurationstring();
}

std::string CServiceAPI::setModulesLogLevel(const std::string& levels)
{
    {
        // The inner scope releases the set request before the follow-up read, so the levels
        // returned are those the service reports after the change.
        CApiCall<MsgArgsLogLevels, MsgArgsNone> call(this, "Logger", "setModulesLogLevel");
        call.request()->args()->set_logconfigurationstring(levels);
        call.execute();
    }
    return getModulesLogLevel();
}

// --- "Notification" ---------------------------------------------------------

void CServiceAPI::setNtfFilter(const std::list<std::string>& types)
{
    CApiCall<MsgFilterList, MsgArgsNone> call(this, "Notification", "setNtfFilter");
    MsgFilterList* args = call.request()->args();
    // SET with the whole list; an empty list sends SET with no filters.
    args->set_action(MsgFilterList::FILTER_ACTION_SET);
    for (const std::string& type : types) {
        args->add_filters()->set_type(type);
    }
    call.execute();
}

// --- "Scan" -----------------------------------------------------------------

std::list<int32_t> CServiceAPI::listScans()
{
    CApiCall<MsgArgsNone, MsgArgsScanIdList> call(this, "Scan", "list");
    return toList(call.execute()->scanidlist());
}

int32_t CServiceAPI::startScan(const std::string& path)
{
    // A custom scan of the one given path; the service's new scan id is returned.
    CApiCall<MsgArgsScanConfig, MsgArgsScanId> call(this, "Scan", "start");
    MsgScanConfig* config = call.request()->args()->mutable_configuration();
    config->add_scanpaths(path);
    config->set_scantype(SCAN_TYPE_CUSTOM);
    return call.execute()->scanid();
}

namespace {

void scanIdCall(CServiceAPI* api, const char* operation, int32_t scanId)
{
    // Shared by cancel, resume, pause, attach and detach: each sends only the scan id and expects
    // no value back.
    CApiCall<MsgArgsScanId, MsgArgsNone> call(api, "Scan", operation);
    call.request()->args()->set_scanid(scanId);
    call.execute();
}

}  // namespace

void CServiceAPI::cancelScan(int32_t scanId)
{
    scanIdCall(this, "cancel", scanId);
}

void CServiceAPI::resumeScan(int32_t scanId)
{
    scanIdCall(this, "resume", scanId);
}

void CServiceAPI::pauseScan(int32_t scanId)
{
    scanIdCall(this, "pause", scanId);
}

void CServiceAPI::attachScan(int32_t scanId)
{
    scanIdCall(this, "attach", scanId);
}

void CServiceAPI::detachScan(int32_t scanId)
{
    scanIdCall(this, "detach", scanId);
}

// --- "Reports", "Update", "Cache", "Diagnostic" ------------------------------

void CServiceAPI::resetEvents()
{
    CApiCall<MsgArgsNone, MsgArgsNone> call(this, "Reports", "resetEvents");
    call.execute();
}

void CServiceAPI::updateNow(bool force)
{
    // force is sent as given; the reply carries nothing.
    CApiCall<MsgArgsUpdateNow, MsgArgsNone> call(this, "Update", "updateNow");
    call.request()->args()->set_force(force);
    call.execute();
}

uint64_t CServiceAPI::clearCache()
{
    CApiCall<MsgArgsNone, MsgArgsCacheSize> call(this, "Cache", "clearCache");
    return call.execute()->value();
}

std::list<int64_t> CServiceAPI::getPIDsList()
{
    CApiCall<MsgArgsNone, MsgArgsPIDsList> call(this, "Diagnostic", "getPIDsList");
    return toList(call.execute()->pidslist());
}

DiagnosticNetworkStatus CServiceAPI::getConnectionStatus()
{
    CApiCall<MsgArgsNone, MsgArgDiagnosticInfo> call(this, "Diagnostic", "getConnectionStatus");
    // Returns the network-status field by value; the reply itself lives only as long as call.
    return call.execute()->networkstatus();
}
