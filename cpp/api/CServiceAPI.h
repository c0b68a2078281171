// CServiceAPI - the tool's facade to the agent's local service: owns the one
// client of the process, waits for its connection and offers one method per
// remote operation.
//
// Every remote method builds one CApiCall for its (service, operation), fills
// the argument message, executes the call (waits up to 30 s) and turns the
// result message into a plain value, a container or a JSON value before the
// call is released. Failures are raised as Failure.h says (current
// generation: CApiException, service and operation joined by a dot as
// context); the current generation's Configuration methods first print one
// "ERROR calling Configuration...." line and rethrow unchanged.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include <Poco/Timestamp.h>
#include <nlohmann/json.hpp>

#include "IServiceConnection.h"
#include "TextRecord.h"
#include "ServiceAPIClient.h"
#include "service_api.pb.h"

class CServiceAPI : public Velmo::ServiceAPI::IConnectionStateListener, public IServiceConnection {
public:
    typedef Velmo::ServiceAPI::ConfigurationProfile Profile;

    // Number of connection checks after the first one, and the longest pause
    // before each of them (a report of the connection ends a pause at once).
    static constexpr int CONNECTION_CHECKS = 100;
    static constexpr int CONNECTION_CHECK_INTERVAL_US = 100000;

    // Connects; with waitForConnection, returns once the client reports the
    // connection and throws "Connection timeout" after about 10.1 s without.
    explicit CServiceAPI(bool waitForConnection = true);
    ~CServiceAPI();

    CServiceAPI(const CServiceAPI&) = delete;
    CServiceAPI& operator=(const CServiceAPI&) = delete;

    bool connect();
    void disconnect();

    Velmo::ServiceAPI::ServiceAPIClient* getClient() override { return _client; }
    // Ends the constructor's wait as soon as the client reports the
    // connection; nothing else (the facade does not follow the connection).
    void onConnectionStateChange(const Velmo::ServiceAPI::ClientContext::ConnectionState& state) override;

    // "vesk-client-api-" and the process id ("vesk-tool-" in the first
    // generation).
    static std::string clientIdentity();

    // --- "Configuration" -------------------------------------------------
    // The set methods return the value the service sends back, not the one
    // given. getTime/setTime go through getInt/setInt: the option holds a UTC
    // time value (100-ns units since 1582-10-15).
    bool getBool(const Profile& profile, const std::string& key);
    bool setBool(const Profile& profile, const std::string& key, bool value);
    uint64_t getInt(const Profile& profile, const std::string& key);
    uint64_t setInt(const Profile& profile, const std::string& key, uint64_t value);
    std::vector<uint64_t> getListInt(const Profile& profile, const std::string& key);
    std::vector<uint64_t> setListInt(const Profile& profile, const std::string& key, const std::vector<uint64_t>& values);
    std::string getString(const Profile& profile, const std::string& key);
    std::string setString(const Profile& profile, const std::string& key, const std::string& value);
    std::vector<std::string> getListString(const Profile& profile, const std::string& key);
    std::vector<std::string> setListString(const Profile& profile, const std::string& key,
                                           const std::vector<std::string>& values);
    Poco::Timestamp getTime(const Profile& profile, const std::string& key);
    Poco::Timestamp setTime(const Profile& profile, const std::string& key, const Poco::Timestamp& time);

    // --- "Logger" --------------------------------------------------------
    std::string getModulesLogLevel();
    // Sets the levels, then returns what getModulesLogLevel reports.
    std::string setModulesLogLevel(const std::string& levels);

    // --- "Notification" --------------------------------------------------
    void setNtfFilter(const std::list<std::string>& types);

    // --- "Scan" ----------------------------------------------------------
    std::list<int32_t> listScans();
    int32_t startScan(const std::string& path);
    void cancelScan(int32_t scanId);
    void resumeScan(int32_t scanId);
    void pauseScan(int32_t scanId);
    void attachScan(int32_t scanId);
    void detachScan(int32_t scanId);

    // --- "Reports", "Update", "Cache", "Diagnostic" ----------------------
    void resetEvents();
    void updateNow(bool force);
    uint64_t clearCache();
    std::list<int64_t> getPIDsList();
    Velmo::ServiceAPI::DiagnosticNetworkStatus getConnectionStatus();

    // --- Operations whose form depends on the protocol revision ----------
    // Records come back as JSON arrays in the current generation and as
    // lists of text maps (display texts already applied) in the first; the
    // operations of the newer revision exist in the current generation only.
#ifdef VESK_GEN1
    // Reports
    TextRecords getEvents();
    TextRecords getScanEvents(int32_t scanId);
    // Quarantine: the listing asks for the quarantined items (filter 2); the
    // text of the item methods is the path the file had before it was
    // quarantined, sent as the only file name.
    TextRecords getQuarantineItems();
    TextRecords getQuarantineItemInfo(const std::string& path);
    void restoreQuarantineItem(const std::string& path);
    void deleteQuarantineItem(const std::string& path);
    // Update: copies of the entry messages; the directory records' keys
    // "filepath", "fileid", "filedatetime", "filehash" and "isfull" fill the
    // entries ("fileid" and "filedatetime" as decimal texts, "isfull" true
    // exactly when "true").
    std::list<Velmo::ServiceAPI::MsgArgsSignatureFilesInfo_SignatureInfoEntry> getCurrentFilesInfo();
    void updateSigFiles(const TextRecords& files);
    // Cache, Diagnostic
    TextRecords dumpCache();
    TextRecords getModuleStatus();
#else
    // Scan
    int32_t startScanList(const std::list<std::string>& paths);
    int32_t startCriticalScan();
    int32_t startFullScan();
    nlohmann::json getScanConfig(int32_t scanId);

    // Reports. Timespan texts: "DAY", "WEEK", "MONTH" (exact case), anything
    // else 0.
    nlohmann::json getEvents();
    nlohmann::json getScanEvents(int32_t scanId);
    nlohmann::json getEventsByTimespan(const std::string& timespan);
    nlohmann::json getUrlStatCounters(const std::string& timespan);
    nlohmann::json getStatCounters();
    nlohmann::json getEventsCount(const std::string& timespan);

    // Quarantine. Filter texts: "EXCLUDED" 1, "QUARANTINED" 2, anything else
    // 0. The item methods send the name (when not empty) and the discard
    // information (when the JSON value is not empty).
    nlohmann::json getQuarantineItems(const std::string& filter);
    nlohmann::json getQuarantineItemInfo(const std::string& name, const nlohmann::json& discardInfo);
    void restoreQuarantineItem(const std::string& name, const nlohmann::json& discardInfo);
    void deleteQuarantineItem(const std::string& name, const nlohmann::json& discardInfo);
    void unRestoreQuarantineItem(const std::string& name, const nlohmann::json& discardInfo);
    uint32_t getQuarantineItemsCount(const std::string& filter);

    // Update
    nlohmann::json getCurrentFilesInfo();
    void updateSigFiles(const nlohmann::json& files);

    // Cache
    nlohmann::json dumpCache();

    // Diagnostic
    nlohmann::json getModuleStatus();
    void forceShutdown();

    // Scheduler
    int32_t addTask(const nlohmann::json& task);
    void deleteTask(int32_t taskId);
    nlohmann::json listTasks();
    nlohmann::json getTaskConfig(int32_t taskId);
    void updateTaskConfig(const nlohmann::json& task);
    void forceStartTask(int32_t taskId);

    // SystemInfo
    std::string getMUID();

    // Trevix
    nlohmann::json getMalwareName(const std::list<uint32_t>& detectionIds);
#endif

    // The ReportTimespan number of a timespan text.
    static int reportTimespan(const std::string& text);

private:
    Velmo::ServiceAPI::ServiceAPIClient* _client;
    FILE* _nullStream;

    // The constructor's wait for the connection sleeps on this; the client's
    // worker wakes it (listener mutex, then this one; never the other way).
    std::mutex _connectedMutex;
    std::condition_variable _connectedChanged;
};
