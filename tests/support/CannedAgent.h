// A canned, realistic data set of the agent's service, answered through the
// fake service's fallback: configuration options (reads and writes), log
// levels, the machine id, module states and diagnostics, a few scans, report
// events, quarantine items, scheduler tasks and signature files.
//
// Tests change the data before the tool runs (under lock() once the fake is
// serving); a test's own scripts still come before the fallback.
//
// With runScans, the scans also go forward by themselves as an agent's do
// (the fake-agent program, and so the demo, runs them so): each scan, once
// started or first attached, reports its progress every 250 ms to the
// clients that follow it (the one that started it, those attached to it)
// and completes (a started one after some 8 seconds, a listed one, which
// has got some way already, sooner); PAUSE, RESUME, CANCEL and DETACH act
// on it. Without it the service sends no notification of its own, and tests
// push them at the moments they choose.
#pragma once

#include <chrono>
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
    // How many more files a scan that runs by itself (runScans) has scanned
    // at each step: CannedAgent::kScanFilesPerStep, unless a test slows the
    // scans down so that they surely outlast what it does meanwhile.
    int32_t scanFilesPerStep = 0;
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

    // Answers one request of the client peer from the data; operations the
    // data does not cover get the error answer of a service that does not
    // know them.
    Answer answer(const Velmo::ServiceAPI::ServiceAPIClientMsg& request, const std::string& peer);

    // Makes the fake answer from this data whatever it has no script for. The
    // agent must outlive the fake's serving.
    void install(FakeAgentService& fake);

    // Makes the scans run by themselves, their notifications pushed through
    // fake (on its thread); after install.
    void runScans(FakeAgentService& fake);

    // How a running scan goes: kScanFilesPerStep more of its kScanFiles
    // files every kScanStep (the data's scanFilesPerStep, which starts so),
    // a threat found at each of kScanThreatsAt files.
    static constexpr std::chrono::milliseconds kScanStep{250};
    static constexpr int32_t kScanFiles = 1000;
    static constexpr int32_t kScanFilesPerStep = 32;
    static constexpr int32_t kScanThreatsAt[] = {400, 750};

private:
    // A scan that runs by itself.
    struct ScanRun {
        int32_t done = 0;      // files scanned
        bool going = false;    // started, or attached once
        bool paused = false;
        Clock::time_point nextStep;
        std::map<std::string, bool> followers;  // peer: told its state yet
    };

    Answer configuration(const Velmo::ServiceAPI::ServiceAPIClientMsg& request);
    // A control operation on a listed scan, for runScans (under _mutex).
    void controlScan(int32_t id, const std::string& operation, const std::string& peer);
    // Tells each new follower where its scan is, and moves each running scan
    // on when its step is due; on the fake's thread.
    void stepScans();
    // Pushes a scan's state or its progress to the peers given.
    void tellState(int32_t id, Velmo::ServiceAPI::ScanState state, const std::vector<std::string>& peers);
    void tellProgress(int32_t id, const ScanRun& run, const std::vector<std::string>& peers);

    std::mutex _mutex;
    CannedData _data;
    FakeAgentService* _scansFake = nullptr;  // set by runScans
    std::map<int32_t, ScanRun> _scanRuns;
};

}  // namespace vesk_test
