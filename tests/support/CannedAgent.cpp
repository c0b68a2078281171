/*
 * Answers client requests on a fake agent service from a fixed data set, and simulates running
 * scans by pushing state and progress notifications. install makes answer the fake's fallback
 * handler. answer dispatches on the request's service and operation, parses the argument message
 * from request.data, and reads or changes _data. runScans also hands the fake to the agent and
 * makes stepScans its ticker; before that, scan operations only change the list of running scans.
 * _mutex guards _data and _scanRuns across answer and stepScans, and configuration and controlScan
 * run with it already held.
 */
#include "CannedAgent.h"

#include <algorithm>
#include <utility>

namespace vesk_test {

using namespace Velmo::ServiceAPI;

// Turns seconds since 1970 into the clock value used throughout the data set: ticks of 100
// nanoseconds plus a fixed offset. utcTimeValue(0) is 122192928000000000, and each further second
// adds 10000000.
uint64_t utcTimeValue(int64_t unixSeconds)
{
    return static_cast<uint64_t>(unixSeconds) * 10000000ULL + 122192928000000000ULL;
}

namespace {

// Seconds since 1970 of a few fixed moments of the data set.
const int64_t k2024_03_01_0830 = 1709281800;  // 2024-03-01T08:30:00Z
const int64_t k2024_03_04_1215 = 1709554500;  // 2024-03-04T12:15:00Z
const int64_t k2024_03_05_0200 = 1709604000;  // 2024-03-05T02:00:00Z

// Keys are plain ints, so values outside the named key constants can be stored, as the
// ProcessBlocked event below does.
void addProperty(NtfEvent* event, int key, const std::string& value)
{
    NtfEvent::PropertyEntry* p = event->add_properties();
    p->set_key(key);
    p->set_value(value);
}

// Stores the date as a utcTimeValue clock value narrowed to int64_t. The caller gets the new event
// back so it can add properties to it.
NtfEvent* addEvent(MsgArgsReport& report, int id, int64_t seconds, const std::string& name, int sampleId)
{
    NtfEvent* event = report.add_events();
    event->set_id(id);
    event->set_date(static_cast<int64_t>(utcTimeValue(seconds)));
    event->set_name(name);
    event->set_sampleid(sampleId);
    return event;
}

// Every item gets the recommended action DELETE and discard info with the DISCARD_INFO_ALL flags.
void addQuarantineItem(MsgArgsQuarantineItemInfo& items, uint64_t id, const std::string& file, int64_t seconds,
                       const std::string& path, const std::string& type, const std::string& subType,
                       const std::string& malwareId, const std::string& detectionId, bool excluded, uint64_t size,
                       uint32_t crc, const std::string& hash)
{
    QuarantineInfo* item = items.add_items();
    item->set_filename(file);
    item->set_entrydate(utcTimeValue(seconds));
    item->set_originalpath(path);
    item->set_malwaretype(type);
    item->set_malwaresubtype(subType);
    item->set_malwareid(malwareId);
    item->set_detectionid(detectionId);
    item->set_recommendedaction("DELETE");
    item->set_excluded(excluded);
    QuarantineItemDiscardInfo* discard = item->mutable_discardinfo();
    discard->set_flags(DISCARD_INFO_ALL);
    discard->set_size(size);
    discard->set_crc32(crc);
    discard->set_hash(hash);
    item->set_quarantineid(id);
}

// A scan task; lastRun 0 leaves the task without a last run time.
MsgScanConfig* addTask(std::vector<MsgArgsSchedulerTaskConfig>& tasks, int id, const std::string& name, bool enabled,
                       SchedulerTaskFrequency frequency, int day, int64_t timespan, int64_t lastRun,
                       ScanType scanType, const std::vector<std::string>& paths)
{
    // The task is built in a local and copied into tasks, so the returned pointer refers to the
    // copy in the vector's last element. It stays valid only until the vector grows again, so
    // callers use it before their next addTask.
    MsgArgsSchedulerTaskConfig task;
    task.set_taskid(id);
    SchedulerTaskConfig* config = task.mutable_schedulerconfig();
    config->set_taskname(name);
    config->set_enabled(enabled);
    config->set_frequency(frequency);
    config->set_day(day);
    config->set_timespan(timespan);
    if (lastRun != 0) {
        config->set_lastruntime(lastRun);
    }
    SchedulerTaskOptions* options = task.mutable_taskoptions();
    options->set_tasktype(SCHEDULER_SCAN);
    MsgScanConfig* scan = options->mutable_scanoptions();
    for (const std::string& path : paths) {
        scan->add_scanpaths(path);
    }
    scan->set_scantype(scanType);
    scan->set_scanname(name);
    tasks.push_back(task);
    return tasks.back().mutable_taskoptions()->mutable_scanoptions();
}

// The default profile of -1 leaves the option without a profile. Any non-negative value is cast to
// ConfigurationProfile as given.
void addScanOption(MsgScanConfig* scan, const std::string& key, bool value, int profile = -1)
{
    MsgArgsOptionBool* option = scan->add_option();
    if (profile >= 0) {
        option->set_profile(static_cast<ConfigurationProfile>(profile));
    }
    option->set_key(key);
    option->set_value(value);
}

// The returned entry lets the caller set fields this helper has no parameter for, such as
// filepath.
MsgArgsSignatureFilesInfo::SignatureInfoEntry* addSignatureFile(MsgArgsSignatureFilesInfo& files,
                                                                 const std::string& name, int id, int64_t seconds,
                                                                 const std::string& hash, bool full,
                                                                 bool updated = false)
{
    MsgArgsSignatureFilesInfo::SignatureInfoEntry* entry = files.add_infos();
    entry->set_filename(name);
    entry->set_fileid(id);
    entry->set_filedate(static_cast<int64_t>(utcTimeValue(seconds)));
    entry->set_filehash(hash);
    entry->set_isfull(full);
    entry->set_updated(updated);
    return entry;
}

// The status code is stored only in the current schema, since under VESK_GEN1 code is discarded.
// An empty error leaves errormsg unset instead of setting it to an empty string.
void addModule(MsgArgsModuleStatus& status, const std::string& name, bool state, int code,
               const std::string& error = "")
{
    ModuleStatusInfo* item = status.add_items();
    item->set_modulename(name);
    item->set_state(state);
#ifndef VESK_GEN1
    item->set_statuscode(code);
#else
    (void)code;
#endif
    if (!error.empty()) {
        item->set_errormsg(error);
    }
}

// The reply for operations that succeed but return nothing: an empty MsgArgsNone.
Answer noResult()
{
    return Answer::result(MsgArgsNone());
}

// Merges "area:digit" entries into the configuration text: an area already
// there gets the new level, a new one is appended.
std::string mergeLogLevels(const std::string& current, const std::string& change)
{
    // entries keeps first-seen order, so existing areas stay where they were and new areas go to
    // the end.
    std::vector<std::pair<std::string, std::string>> entries;
    // Splits text at commas and calls each(area, level) for every non-empty entry; an entry
    // without a colon gets an empty level. Looping while start <= size still reads a last entry
    // with no comma after it. An empty text or a trailing comma yields one empty entry, which is
    // skipped.
    auto parse = [](const std::string& text, auto each) {
        std::string::size_type start = 0;
        while (start <= text.size()) {
            std::string::size_type end = text.find(',', start);
            if (end == std::string::npos) {
                end = text.size();
            }
            const std::string entry = text.substr(start, end - start);
            const std::string::size_type colon = entry.find(':');
            if (!entry.empty()) {
                each(colon == std::string::npos ? entry : entry.substr(0, colon),
                     colon == std::string::npos ? std::string() : entry.substr(colon + 1));
            }
            start = end + 1;
        }
    };
    parse(current, [&](const std::string& area, const std::string& level) { entries.emplace_back(area, level); });
    parse(change, [&](const std::string& area, const std::string& level) {
        // This is a linear search by area. If current lists an area twice, only the first copy
        // gets the new level.
        auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first == area; });
        if (it != entries.end()) {
            it->second = level;
        } else {
            entries.emplace_back(area, level);
        }
    });
    // For example, current "main:2,db:3" with change "db:4,new:1" gives entries main:2, db:4,
    // new:1, joined as "main:2,db:4,new:1".
    std::string result;
    for (const auto& e : entries) {
        result += (result.empty() ? "" : ",") + e.first + ":" + e.second;
    }
    return result;
}

}  // namespace

// Fills the data set once, after which requests observe or change it through answer. Events,
// quarantine items, tasks and signature files are added in the order that the listing operations
// return them.
CannedAgent::CannedAgent()
{
    CannedData& d = _data;

    d.bools = {
        {"product.managed", false},
        {"debug.dev.mode.enabled", false},
        {"diagnostic.safemode.status", false},
        {"module.gui.available", true},
        {"module.gui.enable", true},
        {"protection.av.available", true},
        {"protection.av.enable", true},
        {"protection.av.ondemand.available", true},
        {"protection.av.ondemand.enable", true},
        {"protection.url.malware.available", true},
        {"protection.url.malware.enable", true},
        {"protection.url.filtering.available", true},
        {"protection.url.filtering.enable", false},
        {"module.vpn.available", false},
        {"module.vpn.enable", false},
        {"module.qz.available", true},
        {"module.qz.enable", false},
        {"interception.fs.enable", true},
        {"interception.file.enable", true},
        {"interception.process.enable", false},
        {"interception.network.enable", true},
    };
    // The last update time is held as a utcTimeValue clock value, not as plain seconds.
    d.ints = {
        {"product.id", 4711},
        {"product.type", 2},
        {"product.custom.id", 0},
        {"product.brand.id", 31},
        {"update.lastupdate.datetime", utcTimeValue(k2024_03_05_0200)},
    };
    d.strings = {
        {"product.name", "Velmo Endpoint Security for Linux"},
        {"product.version", "4.2.1"},
        {"product.build.version", "4.2.1.1532"},
        {"product.language", "en-US"},
        {"product.country.id", "US"},
    };
    d.stringLists = {
        {"protection.av.critical.areas.list", {"/bin", "/sbin", "/usr/bin", "/usr/sbin", "/etc", "/tmp"}},
    };

    d.logLevels =
        "WQM:2,ORK_API:2,HVK:3,QRNTN:2,action:2,auto_diag:3,cfg_tool:3,chld_wtch:3,client:2,config:2,db:3,"
        "decision_tree:3,fp_intr:3,fw_mngr:2,main:2,ntf:3,trevix:2,trevix_daemon:4,trvd_mngr:3,trvd_wtch:3,"
        "trvproxy:2,trvtech:3,trvupdate:2,sample:3,scan:2,scheduler:2,server:2,squid:4,squid_wtch:3,"
        "storage:3,tech:3,upd_mngr:2,upd_strg:3,url_intr:2,url_tech:3";
    d.muid = "5F3C9A1E-7B42-4D0E-9C61-2A8E4B7D10F3";

    addModule(d.moduleStatus, "ork_service", true, 0);
    addModule(d.moduleStatus, "TrevixDaemon", true, 0);
    addModule(d.moduleStatus, "EngineQRXDaemon", true, 0);
    addModule(d.moduleStatus, "orvane", false, 2, "kernel module not loaded");
    addModule(d.moduleStatus, "FPModule", true, 0);
    addModule(d.moduleStatus, "TREVIXModule", true, 0);
    d.trustedPids.add_pidslist(812);
    d.trustedPids.add_pidslist(845);
    d.trustedPids.add_pidslist(1290);

    // Scans 3 and 5 are listed as already running. start hands out ids from nextScanId, so new
    // scans get 6, 7 and so on without clashing.
    d.runningScans = {3, 5};
    d.nextScanId = 6;
    // stepScans reads the per-tick step from this field on every tick rather than from the
    // constant.
    d.scanFilesPerStep = kScanFilesPerStep;

    // Events 101 to 103 are the only ones carrying SCAN_ID 3, so getEvents filtered on scan 3
    // returns exactly these three.
    NtfEvent* e = addEvent(d.report, 101, k2024_03_01_0830, "ScanStarted", 0);
    addProperty(e, SCAN_ID, "3");
    addProperty(e, SCAN_TYPE, "2");
    addProperty(e, SCAN_PATHS, "/home");
    e = addEvent(d.report, 102, k2024_03_01_0830 + 95, "MalwareDetected", 17);
    addProperty(e, SCAN_ID, "3");
    addProperty(e, FILEPATH, "/home/alice/Downloads/invoice.pdf.exe");
    addProperty(e, MALWARE_TYPE, "Trojan");
    addProperty(e, DETECTION_ID, "88213");
    addProperty(e, ACTION, "QUARANTINE");
    e = addEvent(d.report, 103, k2024_03_01_0830 + 600, "ScanFinished", 0);
    addProperty(e, SCAN_ID, "3");
    addProperty(e, RESULT, "1");
    e = addEvent(d.report, 104, k2024_03_04_1215, "UrlBlocked", 0);
    addProperty(e, URL, "http://malware.example.test/dropper");
    addProperty(e, CATEGORIES, "malware");
    addProperty(e, PID, "2291");
    // No properties at all.
    addEvent(d.report, 105, k2024_03_05_0200 + 42, "SignaturesUpdated", 0);
    // A key the first generation has no name for, and one nobody has a name for.
    e = addEvent(d.report, 106, k2024_03_05_0200 + 300, "ProcessBlocked", 0);
    addProperty(e, 0x1E000012, "xmrig");  // KEY_PROCESS_NAME
    addProperty(e, 0x1E000000 + 40, "unnamed");
    addProperty(e, FILEPATH, "/opt/bin/xmrig");
    // getEvents does not use this stored range; it sets one from the number of events it returns.
    d.report.mutable_range()->set_begin(0);
    d.report.mutable_range()->set_end(4);

    addQuarantineItem(d.quarantine, 1, "Q-0001.bin", k2024_03_01_0830 + 96, "/home/alice/Downloads/invoice.pdf.exe",
                      "Trojan", "Downloader", "412", "88213", false, 48213, 0x3A5F19C2u,
                      "9b1f0c4e2d7a86b35e0f1c2d3a4b5c6d");
    addQuarantineItem(d.quarantine, 2, "Q-0002.bin", k2024_03_04_1215 + 30, "/tmp/.x11-cache/miner",
                      "PUA", "CoinMiner", "977", "90117", false, 1893221, 0x0BADF00Du,
                      "0f4e3d2c1b0a99887766554433221100");
    // Item 3 is the only excluded item. The EXCLUDED filter returns it alone, while any other
    // filter except none returns items 1 and 2.
    addQuarantineItem(d.quarantine, 3, "Q-0003.bin", k2024_03_04_1215 + 3600, "/home/bob/tools/keygen",
                      "Riskware", "Keygen", "120", "71002", true, 20480, 0x77E1D2C3u,
                      "aa55aa55aa55aa55aa55aa55aa55aa55");

    // The task ids 1, 2 and 7 are not consecutive. listTasks returns them in this order, and
    // taskConfig looks tasks up by id, not by position.
    MsgScanConfig* scan = addTask(d.tasks, 1, "Daily critical areas scan", true, FREQUENCY_DAILY, 0,
                                  static_cast<int64_t>(utcTimeValue(k2024_03_01_0830)),
                                  static_cast<int64_t>(utcTimeValue(k2024_03_05_0200)), SCAN_TYPE_CRITICAL,
                                  {"/bin", "/etc"});
    addScanOption(scan, "scan.archives", true, ON_DEMAND);
    addScanOption(scan, "scan.heuristics", false);
    // Tasks 2 and 7 pass a lastRun of 0 and so carry no last run time.
    addTask(d.tasks, 2, "Weekly full scan", true, FREQUENCY_WEEKLY, 0,
            static_cast<int64_t>(utcTimeValue(k2024_03_04_1215)), 0, SCAN_TYPE_FULL, {"/"});
    scan = addTask(d.tasks, 7, "Monthly home scan", false, FREQUENCY_MONTHLY, 1,
                   static_cast<int64_t>(utcTimeValue(k2024_03_05_0200)), 0, SCAN_TYPE_CUSTOM,
                   {"/home", "/srv/share"});
    // scan still points into task 7, the vector's last element, since no addTask has run since it
    // was returned.
    scan->add_excludedpaths("/home/alice/vm");
    scan->add_excludedextensions("iso");
    scan->set_pendingshutdown(true);
    scan->set_usepermanentprotection(false);

    addSignatureFile(d.signatureFiles, "sig_main.vdb", 1, k2024_03_05_0200, "c4f1d7e8a9b0c1d2e3f4a5b6c7d8e9f0", true,
                     true);
    addSignatureFile(d.signatureFiles, "sig_daily.vdb", 2, k2024_03_05_0200, "1a2b3c4d5e6f708192a3b4c5d6e7f809", false);
    addSignatureFile(d.signatureFiles, "sig_heur.vdb", 3, k2024_03_04_1215, "ffeeddccbbaa99887766554433221100", true);
    // Registered from a directory: known by its path.
    MsgArgsSignatureFilesInfo::SignatureInfoEntry* entry = addSignatureFile(
        d.signatureFiles, "", 0x1f4, k2024_03_04_1215, "00aa11bb", false, true);
    // filepath is set through the returned entry, since addSignatureFile has no parameter for it.
    entry->set_filepath("/var/lib/orvane/sigs/vdb_500_00aa11bb_20240304_121500.patch");
}

// The lambda captures this, so the agent must outlive the fake's use of the fallback.
void CannedAgent::install(FakeAgentService& fake)
{
    fake.setFallback([this](const ServiceAPIClientMsg& request, const std::string& peer) {
        return answer(request, peer);
    });
}

// _scansFake is set under the lock because answer reads it while serving requests. From here on,
// start and the scan control operations also drive simulated runs through controlScan, and each
// tick of the fake calls stepScans.
void CannedAgent::runScans(FakeAgentService& fake)
{
    {
        std::lock_guard<std::mutex> guard(_mutex);
        _scansFake = &fake;
    }
    fake.setTicker([this] { stepScans(); });
}

namespace {

// Where the scans that the data lists as running have got to when a client
// first attaches to one of them.
int32_t headStart(int32_t id)
{
    // Gives the number of files already done when a listed scan gets a run without a start: 250
    // for scan 3, 100 for scan 5 and 0 for any other id.
    return id == 3 ? 250 : id == 5 ? 100 : 0;
}

// Collects a map's keys, here the followers of a run, as the list of peers to notify.
template <typename Map>
std::vector<std::string> keysOf(const Map& map)
{
    std::vector<std::string> keys;
    for (const auto& entry : map) {
        keys.push_back(entry.first);
    }
    return keys;
}

}  // namespace

// Sends one NtfScanStateChanged to each listed peer. Its callers run only after runScans, so
// _scansFake is set.
void CannedAgent::tellState(int32_t id, ScanState state, const std::vector<std::string>& peers)
{
    NtfScanStateChanged n;
    n.set_scanid(id);
    n.set_scanstate(state);
    for (const std::string& peer : peers) {
        _scansFake->pushNotificationTo(peer, "Velmo.ServiceAPI.NtfScanStateChanged", n.SerializeAsString());
    }
}

void CannedAgent::tellProgress(int32_t id, const ScanRun& run, const std::vector<std::string>& peers)
{
    NtfScanProgress n;
    n.set_scanid(id);
    n.set_progress(run.done);
    n.set_total(kScanFiles);
    // The threat count is the number of kScanThreatsAt positions that done has reached, so it
    // never falls as done grows. If the positions were 300 and 700, a done of 500 would give 1.
    int32_t threats = 0;
    for (int32_t at : kScanThreatsAt) {
        threats += run.done >= at ? 1 : 0;
    }
    n.set_treats(threats);
    for (const std::string& peer : peers) {
        _scansFake->pushNotificationTo(peer, "Velmo.ServiceAPI.NtfScanProgress", n.SerializeAsString());
    }
}

// Applies one scan operation to the simulated run of id, creating the run on first use. A new run
// starts at 0 for start and at headStart(id) for any other operation, so attaching to scan 3 picks
// it up at 250.
void CannedAgent::controlScan(int32_t id, const std::string& operation, const std::string& peer)
{
    auto found = _scanRuns.find(id);
    if (found == _scanRuns.end()) {
        found = _scanRuns.emplace(id, ScanRun()).first;
        found->second.done = operation == "start" ? 0 : headStart(id);
    }
    ScanRun& run = found->second;
    const Clock::time_point now = Clock::now();
    // start and attach record the peer as a follower not yet greeted (false), and the next
    // stepScans sends it the current state and progress. The timer is set only when the run first
    // starts, so a later attach does not push back the next step.
    if (operation == "start" || operation == "attach") {
        if (!run.going) {
            run.going = true;
            run.nextStep = now + kScanStep;
        }
        run.followers[peer] = false;
    } else if (operation == "detach") {
        run.followers.erase(peer);
    } else if (operation == "pause") {
        // Repeating pause or resume changes nothing and sends nothing. Resume restarts the step
        // timer, so a long pause does not lead to a step on the very next tick.
        if (!run.paused) {
            run.paused = true;
            tellState(id, PAUSED, keysOf(run.followers));
        }
    } else if (operation == "resume") {
        if (run.paused) {
            run.paused = false;
            run.nextStep = now + kScanStep;
            tellState(id, RUNNING, keysOf(run.followers));
        }
    } else if (operation == "cancel") {
        // Followers are told before the run is dropped. answer has already removed the id from
        // runningScans by this point.
        tellState(id, CANCELED, keysOf(run.followers));
        _scanRuns.erase(found);
    }
}

// Each tick, stepScans first greets new followers. It then advances every started, unpaused run
// whose step time has come by scanFilesPerStep files and reports the progress. A run that reaches
// kScanFiles is reported COMPLETED and removed from both _scanRuns and runningScans.
void CannedAgent::stepScans()
{
    std::lock_guard<std::mutex> guard(_mutex);
    const Clock::time_point now = Clock::now();
    for (auto it = _scanRuns.begin(); it != _scanRuns.end();) {
        const int32_t id = it->first;
        ScanRun& run = it->second;
        // A follower still marked false was added by start or attach since the last tick. It gets
        // the current state and progress once, and true then marks it as greeted.
        for (auto& follower : run.followers) {
            if (!follower.second) {
                follower.second = true;
                tellState(id, run.paused ? PAUSED : RUNNING, {follower.first});
                tellProgress(id, run, {follower.first});
            }
        }
        if (!run.going || run.paused || now < run.nextStep) {
            ++it;
            continue;
        }
        // nextStep moves on from its previous value rather than from now, so the schedule holds. A
        // run that is several steps overdue still advances only one step per tick.
        run.nextStep += kScanStep;
        // done is capped at kScanFiles. With a hypothetical 1000 files and 300 per step, done goes
        // 300, 600, 900, 1000.
        run.done = std::min(kScanFiles, run.done + _data.scanFilesPerStep);
        tellProgress(id, run, keysOf(run.followers));
        if (run.done < kScanFiles) {
            ++it;
            continue;
        }
        // Completed: it leaves the list of running scans.
        tellState(id, COMPLETED, keysOf(run.followers));
        std::vector<int32_t>& listed = _data.runningScans;
        listed.erase(std::remove(listed.begin(), listed.end(), id), listed.end());
        // erase returns the iterator to the next run, so the loop goes on after removing this one.
        it = _scanRuns.erase(it);
    }
}

// Reads parse an option key and look it up in the table for the requested type. Writes parse the
// typed option, overwrite or create its table entry and echo the argument. An unparsable argument
// gives "Invalid arguments", and a key missing from its table gives the unknown-option error.
Answer CannedAgent::configuration(const ServiceAPIClientMsg& request)
{
    const std::string& op = request.operation();
    CannedData& d = _data;
    auto unknown = [](const std::string& key) { return Answer::error("Unknown configuration option '" + key + "'"); };

    if (op == "getBool" || op == "getInt" || op == "getString" || op == "getListInt" || op == "getListString") {
        MsgArgsOptionKey key;
        if (!key.ParseFromString(request.data())) {
            return Answer::error("Invalid arguments");
        }
        // The option's value from its table, or the unknown-option error.
        auto read = [&key, &unknown](auto message, const auto& table) {
            auto it = table.find(key.key());
            if (it == table.end()) {
                return unknown(key.key());
            }
            return optionResult<decltype(message)>(key, it->second);
        };
        if (op == "getBool") {
            return read(MsgArgsOptionBool(), d.bools);
        }
        if (op == "getInt") {
            return read(MsgArgsOptionInt(), d.ints);
        }
        if (op == "getString") {
            return read(MsgArgsOptionString(), d.strings);
        }
        if (op == "getListInt") {
            return read(MsgArgsOptionListInt(), d.intLists);
        }
        // The only get operation left here is getListString, since the outer check admits just
        // these five.
        return read(MsgArgsOptionListString(), d.stringLists);
    }

    // The writes store the value and echo their argument.
    if (op == "setBool") {
        MsgArgsOptionBool m;
        if (!m.ParseFromString(request.data())) {
            return Answer::error("Invalid arguments");
        }
        // operator[] creates a missing key, so setting an unknown option adds it and a later get
        // finds it.
        d.bools[m.key()] = m.value();
        return Answer::result(m);
    }
    if (op == "setInt") {
        MsgArgsOptionInt m;
        if (!m.ParseFromString(request.data())) {
            return Answer::error("Invalid arguments");
        }
        d.ints[m.key()] = m.value();
        return Answer::result(m);
    }
    if (op == "setString") {
        MsgArgsOptionString m;
        if (!m.ParseFromString(request.data())) {
            return Answer::error("Invalid arguments");
        }
        d.strings[m.key()] = m.value();
        return Answer::result(m);
    }
    if (op == "setListInt") {
        MsgArgsOptionListInt m;
        if (!m.ParseFromString(request.data())) {
            return Answer::error("Invalid arguments");
        }
        // The repeated values are copied into the std::vector the table holds.
        d.intLists[m.key()] = std::vector<uint64_t>(m.value().begin(), m.value().end());
        return Answer::result(m);
    }
    if (op == "setListString") {
        MsgArgsOptionListString m;
        if (!m.ParseFromString(request.data())) {
            return Answer::error("Invalid arguments");
        }
        d.stringLists[m.key()] = std::vector<std::string>(m.value().begin(), m.value().end());
        return Answer::result(m);
    }
    return Answer::error("Unknown operation Configuration." + op);
}

// Dispatches on service, then operation. Any unmatched pair, including a known service with an
// unknown operation, falls through to the final unknown-operation error. _mutex is held for the
// whole request, which configuration and controlScan rely on.
Answer CannedAgent::answer(const ServiceAPIClientMsg& request, const std::string& peer)
{
    std::lock_guard<std::mutex> guard(_mutex);
    CannedData& d = _data;
    const std::string& service = request.service();
    const std::string& op = request.operation();

    if (service == "Configuration") {
        return configuration(request);
    }
    if (service == "Logger") {
        if (op == "getModulesLogLevel") {
            MsgArgsLogLevels m;
            m.set_logconfigurationstring(d.logLevels);
            return Answer::result(m);
        }
        if (op == "setModulesLogLevel") {
            MsgArgsLogLevels m;
            if (!m.ParseFromString(request.data())) {
                return Answer::error("Invalid arguments");
            }
            // Areas the change does not mention keep their level, and the reply carries no data.
            d.logLevels = mergeLogLevels(d.logLevels, m.logconfigurationstring());
            return noResult();
        }
    }
    if (service == "SystemInfo" && op == "getMUID") {
        MsgArgsMuid m;
        m.set_muid(d.muid);
        return Answer::result(m);
    }
    if (service == "Diagnostic") {
        if (op == "getModuleStatus") {
            return Answer::result(d.moduleStatus);
        }
        if (op == "getPIDsList") {
            return Answer::result(d.trustedPids);
        }
        if (op == "getConnectionStatus") {
            MsgArgDiagnosticInfo m;
            m.set_networkstatus(d.networkStatus);
            return Answer::result(m);
        }
    }
    // The filter is accepted without reading the argument.
    if (service == "Notification" && op == "setNtfFilter") {
        return noResult();
    }
    if (service == "Scan") {
        if (op == "list") {
            MsgArgsScanIdList m;
            for (int32_t id : d.runningScans) {
                m.add_scanidlist(id);
            }
            return Answer::result(m);
        }
        // start needs no argument. The new id is listed as running at once, but a simulated run
        // exists only after runScans has been called.
        if (op == "start") {
            MsgArgsScanId m;
            m.set_scanid(d.nextScanId++);
            d.runningScans.push_back(m.scanid());
            if (_scansFake != nullptr) {
                controlScan(m.scanid(), op, peer);
            }
            return Answer::result(m);
        }
        // Every other Scan operation needs a parsable MsgArgsScanId naming a listed scan. An
        // unparsable argument, or an operation outside these five on a listed scan, falls through
        // to the unknown-operation error.
        MsgArgsScanId id;
        if (id.ParseFromString(request.data())) {
            auto it = std::find(d.runningScans.begin(), d.runningScans.end(), id.scanid());
            if (it == d.runningScans.end()) {
                return Answer::error("Scan " + std::to_string(id.scanid()) + " not found");
            }
            if (op == "cancel" || op == "pause" || op == "resume" || op == "attach" || op == "detach") {
                if (op == "cancel") {
                    // Cancel removes the id before controlScan runs, so a second cancel of the
                    // same scan reports it as not found.
                    d.runningScans.erase(it);
                }
                if (_scansFake != nullptr) {
                    controlScan(id.scanid(), op, peer);
                }
                return noResult();
            }
        }
    }
    if (service == "Reports" && op == "getEvents") {
        MsgArgsReportParameters parameters;
        // The result of the partial parse is not checked. Without a scanid, every event is
        // returned.
        parameters.ParsePartialFromString(request.data());
        MsgArgsReport report;
        for (const NtfEvent& event : d.report.events()) {
            bool wanted = !parameters.has_scanid();
            for (const NtfEvent::PropertyEntry& p : event.properties()) {
                // Property values are text, so the scan id is compared as its decimal string. For
                // example, scanid 3 matches the value "3" on events 101 to 103.
                if (p.key() == SCAN_ID && p.value() == std::to_string(parameters.scanid())) {
                    wanted = true;
                }
            }
            if (wanted) {
                *report.add_events() = event;
            }
        }
        report.mutable_range()->set_begin(0);
        report.mutable_range()->set_end(report.events_size());
        return Answer::result(report);
    }
    if (service == "Quarantine") {
        if (op == "getItems") {
            MsgArgsQuarantineFilter filter;
            filter.ParsePartialFromString(request.data());
            MsgArgsQuarantineItemInfo items;
            for (const QuarantineInfo& item : d.quarantine.items()) {
                // QUARANTINE_FILTER_NONE returns all items, EXCLUDED only the excluded ones, and
                // any other value only the items that are not excluded.
                if (filter.filter() == QUARANTINE_FILTER_NONE || (filter.filter() == EXCLUDED) == item.excluded()) {
                    *items.add_items() = item;
                }
            }
            return Answer::result(items);
        }
        if (op == "getItemInfo") {
            MsgArgsQuarantineItem wanted;
            wanted.ParsePartialFromString(request.data());
            MsgArgsQuarantineItemInfo items;
            for (const QuarantineInfo& item : d.quarantine.items()) {
                bool match = false;
                // An item matches when any requested name equals its quarantine file name or its
                // original path. In the current schema, a requested discard hash equal to the
                // item's hash also matches.
                for (const std::string& name : wanted.filename()) {
                    match = match || name == item.filename() || name == item.originalpath();
                }
#ifndef VESK_GEN1
                if (wanted.has_discardinfo() && wanted.discardinfo().has_hash()) {
                    match = match || wanted.discardinfo().hash() == item.discardinfo().hash();
                }
#endif
                if (match) {
                    *items.add_items() = item;
                }
            }
            return Answer::result(items);
        }
        if (op == "restoreItem" || op == "deleteItem") {
            // The items named by their file name or their original path.
            MsgArgsQuarantineItem wanted;
            wanted.ParsePartialFromString(request.data());
            auto named = [&wanted](const QuarantineInfo& item) {
                for (const std::string& name : wanted.filename()) {
                    if (name == item.filename() || name == item.originalpath()) {
                        return true;
                    }
                }
                return false;
            };
            auto* items = d.quarantine.mutable_items();
            // Only the first matching item, in stored order, is affected.
            auto found = std::find_if(items->begin(), items->end(), named);
            if (found == items->end()) {
                return Answer::error("Quarantine item not found");
            }
            if (op == "restoreItem") {
                // restoreItem keeps the item and marks it excluded. deleteItem removes it, so
                // later listings no longer return it.
                found->set_excluded(true);
            } else {
                items->erase(found);
            }
            return noResult();
        }
    }
    if (service == "Scheduler") {
        if (op == "listTasks") {
            MsgArgsTaskIdList m;
            for (const MsgArgsSchedulerTaskConfig& task : d.tasks) {
                m.add_taskid(task.taskid());
            }
            return Answer::result(m);
        }
        if (op == "taskConfig") {
            MsgArgsTaskId id;
            // The first task with the requested id is returned whole, with its scheduler config
            // and options. The result of the partial parse is not checked.
            id.ParsePartialFromString(request.data());
            for (const MsgArgsSchedulerTaskConfig& task : d.tasks) {
                if (task.taskid() == id.taskid()) {
                    return Answer::result(task);
                }
            }
            return Answer::error("Task " + std::to_string(id.taskid()) + " not found");
        }
    }
    if (service == "Update") {
        if (op == "currentFilesInfo") {
            return Answer::result(d.signatureFiles);
        }
        if (op == "updateNow") {
            // updateNow only counts the request; no other data changes.
            ++d.updatesRequested;
            return noResult();
        }
        if (op == "updateSigFiles") {
            return noResult();
        }
    }
    return Answer::error("Unknown operation " + service + "." + op);
}

}  // namespace vesk_test
