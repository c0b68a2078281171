// A canned, realistic data set of the agent's service, answered through the
// fake service's fallback: configuration options (reads and writes), log
// levels, the machine id, module states and diagnostics, a few scans, report
// events, quarantine items, scheduler tasks and signature files.
//
// Tests change the data before the tool runs (under lock() once the fake is
// serving); a test's own scripts still come before the fallback.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "FakeAgentService.h"
#include "service_api.pb.h"

namespace vesk_test {

// The UTC time value (100-ns units since 1582-10-15) of a time given in
// seconds since 1970-01-01 UTC.
uint64_t utcTimeValue(int64_t unixSeconds);

struct CannedData {
    std::map<std::string, bool> bools;
    std::map<std::string, uint64_t> ints;
    std::map<std::string, std::string> strings;
    std::map<std::string, std::vector<uint64_t>> intLists;
    std::map<std::string, std::vector<std::string>> stringLists;

    std::string logLevels;  // "area:digit,..."
    std::string muid;

    Velmo::ServiceAPI::MsgArgsModuleStatus moduleStatus;
    Velmo::ServiceAPI::MsgArgsPIDsList trustedPids;
    Velmo::ServiceAPI::DiagnosticNetworkStatus networkStatus = Velmo::ServiceAPI::ONLINE;

    std::vector<int32_t> runningScans;
    int32_t nextScanId = 0;
    Velmo::ServiceAPI::MsgArgsReport report;
    Velmo::ServiceAPI::MsgArgsQuarantineItemInfo quarantine;  // Excluded = restored
    std::vector<Velmo::ServiceAPI::MsgArgsSchedulerTaskConfig> tasks;
    Velmo::ServiceAPI::MsgArgsSignatureFilesInfo signatureFiles;
    int updatesRequested = 0;
};

class CannedAgent {
public:
    CannedAgent();  // the canned data set

    CannedAgent(const CannedAgent&) = delete;
    CannedAgent& operator=(const CannedAgent&) = delete;

    // The data; change it before the fake serves, or hold lock() meanwhile.
    CannedData& data() { return _data; }
    std::unique_lock<std::mutex> lock() { return std::unique_lock<std::mutex>(_mutex); }

    // Answers one request from the data; operations the data does not cover
    // get the error answer of a service that does not know them.
    Answer answer(const Velmo::ServiceAPI::ServiceAPIClientMsg& request);

    // Makes the fake answer from this data whatever it has no script for. The
    // agent must outlive the fake's serving.
    void install(FakeAgentService& fake);

private:
    Answer configuration(const Velmo::ServiceAPI::ServiceAPIClientMsg& request);

    std::mutex _mutex;
    CannedData _data;
};

}  // namespace vesk_test
