#include "CScan.h"

#include <cstdio>
#include <list>

#include <unistd.h>

#include "CServiceAPI.h"
#include "Console.h"
#include "Failure.h"
#include "formatString.h"

namespace {

typedef std::lock_guard<std::mutex> Guard;

const int kKeyPollIntervalUs = 10000;

}  // namespace

CScan::CScan(CServiceAPI* api, TerminalGuard* terminal)
    : api(api), terminal(terminal), state(), following(false), heard(false), finished(false), endedByDetach(false),
      scanId(-1), idKnown(false), current(0), total(0), detected(0), lastEvent(0)
{
    subscribe();
    addObservers();
}

CScan::~CScan()
{
    removeObservers();
}

void CScan::subscribe()
{
    api->setNtfFilter({"NtfScanProgress", "NtfScanStateChanged"});
}

void CScan::addObservers()
{
    Velmo::ServiceAPI::ServiceAPIClient* client = api->getClient();
    client->addNotificationObserver<CScan, Velmo::ServiceAPI::NtfScanProgress>(this, &CScan::onScanProgress);
    client->addNotificationObserver<CScan, Velmo::ServiceAPI::NtfScanStateChanged>(this, &CScan::onScanStateChanged);
}

void CScan::removeObservers()
{
    Velmo::ServiceAPI::ServiceAPIClient* client = api->getClient();
    client->removeNotificationObserver<CScan, Velmo::ServiceAPI::NtfScanProgress>(this, &CScan::onScanProgress);
    client->removeNotificationObserver<CScan, Velmo::ServiceAPI::NtfScanStateChanged>(this,
                                                                                      &CScan::onScanStateChanged);
}

bool CScan::takeState(Velmo::ServiceAPI::ScanState value, std::string& word)
{
    struct Known {
        Velmo::ServiceAPI::ScanState value;
        const char* word;
        bool ends;
    };
    static const Known kStates[] = {
        {Velmo::ServiceAPI::NOT_STARTED, "NOT_STARTED", false}, {Velmo::ServiceAPI::RUNNING, "RUNNING", false},
        {Velmo::ServiceAPI::PAUSED, "PAUSED", false},           {Velmo::ServiceAPI::COMPLETED, "COMPLETED", true},
        {Velmo::ServiceAPI::CANCELED, "CANCELED", true},
    };
    for (const Known& known : kStates) {
        if (known.value == value) {
            word = known.word;
            return known.ends;
        }
    }
    return false;
}

void CScan::onScanProgress(const Velmo::ServiceAPI::NtfScanProgress& notification, const std::string&)
{
    Guard guard(lock);
    lastEvent = time(nullptr);
    if (!idKnown) {
        // A new scan's id is not known yet: kept until it is.
        EarlyNews& news = earlyNewsOf(notification.scanid());
        if (!news.ended) {
            news.counted = true;
            news.current = notification.progress();
            news.total = notification.total();
            news.detected = notification.treats();
        }
        return;
    }
    // Once following has ended (this scan's end, a detach, the silence
    // rule), nothing changes and nothing is drawn: its last line stays the
    // last.
    if (finished) {
        return;
    }
    if (isFollowed(notification.scanid())) {
        current = notification.progress();
        total = notification.total();
        detected = notification.treats();
        heard = heard || !following;
    }
    // Redrawn also for another scan's progress, with the numbers unchanged.
    printProgress();
}

void CScan::onScanStateChanged(const Velmo::ServiceAPI::NtfScanStateChanged& notification, const std::string&)
{
    Guard guard(lock);
    lastEvent = time(nullptr);
    if (!idKnown) {
        EarlyNews& news = earlyNewsOf(notification.scanid());
        if (!news.ended) {
            news.ended = takeState(notification.scanstate(), news.state);
        }
        return;
    }
    if (finished) {
        return;
    }
    // Another scan's state is not ours: it neither changes the state word
    // nor ends following.
    if (isFollowed(notification.scanid())) {
        finished = takeState(notification.scanstate(), state);
        heard = heard || !following;
    }
    printProgress();
}

bool CScan::isFollowed(int32_t id) const
{
    // -1 is every scan, as the commands read it.
    return scanId == -1 || id == scanId;
}

CScan::EarlyNews& CScan::earlyNewsOf(int32_t id)
{
    const auto kept = earlyNews.find(id);
    if (kept != earlyNews.end()) {
        earlyOrder.splice(earlyOrder.end(), earlyOrder, kept->second.place);
        return kept->second;
    }
    if (earlyNews.size() >= MAX_EARLY_SCANS) {
        earlyNews.erase(earlyOrder.front());
        earlyOrder.pop_front();
    }
    EarlyNews& news = earlyNews[id];
    news.place = earlyOrder.insert(earlyOrder.end(), id);
    return news;
}

void CScan::takeEarlyNews()
{
    const auto ours = earlyNews.find(scanId);
    if (ours != earlyNews.end()) {
        const EarlyNews& news = ours->second;
        if (news.counted) {
            current = news.current;
            total = news.total;
            detected = news.detected;
        }
        if (!news.state.empty()) {
            state = news.state;
        }
        finished = news.ended;
        heard = true;
    }
    earlyNews.clear();
    earlyOrder.clear();
}

std::string CScan::stateText(const std::string& state)
{
    std::string word;
    if (state == "NOT_STARTED") {
        word = red(state);
    } else if (state == "RUNNING") {
        word = green(state);
    } else if (state == "PAUSED") {
        word = yellow(state);
    } else if (state == "COMPLETED") {
        word = green(state);
    } else if (state == "CANCELED") {
        word = red(state);
    } else if (state == "DETACHED") {
        word = yellow(state);
    } else {
        word = red("ERROR");
    }
    return bold(word);
}

void CScan::printProgress()
{
    // Before following has begun (while a start or an attach waits for its
    // answer, or a detached start for its detach) a line would run into the
    // lines printed around it.
    if (scanId == -1 || !following) {
        return;
    }
    const std::string threats = detected != 0 ? bold(red(formatString("[Treats detected: %03d]", detected))) : "";
    const double percentage = total != 0 ? current * 100.0 / total : 0;
    // The field of 30 counts the escape bytes of the coloured word too.
    printText(formatString("\rScan %03d: %06d of %06d (%2.0f%%) %30s %s", scanId, current, total, percentage,
                           stateText(state).c_str(), threats.c_str()),
              true);
    if (finished) {
        printText("\n\n", true);
    }
}

void CScan::list()
{
    const std::list<int32_t> ids = api->listScans();
    Guard guard(lock);
    if (!ids.empty()) {
        printLine(underline("Scans in progress") + "\n");
    } else {
        printLine("There are no scans in progress\n");
    }
    for (int32_t id : ids) {
        printLine("ScanID: " + std::to_string(id));
    }
}

void CScan::start(const std::string& path, bool detach)
{
    {
        Guard guard(lock);
        printLine(underline("Start on-demand scan") + "\n");
    }
    const int32_t id = api->startScan(path);
    // -1 is every scan to the commands: a scan of that id could be neither
    // followed nor detached nor cancelled alone. Nothing more is sent.
    if (id == -1) {
        raiseFailure("Invalid response", "Scan.start");
    }
    {
        Guard guard(lock);
        scanId = id;
        idKnown = true;
        takeEarlyNews();
        printLine("New scanID: " + std::to_string(id) + "\n");
    }
    if (detach) {
        api->detachScan(id);
        return;
    }
    follow();
}

void CScan::attach(int id)
{
    {
        Guard guard(lock);
        scanId = id;
        idKnown = true;
        state = "RUNNING";
        printLine(underline("Attach to on-demand scan") + "\n");
    }
    api->attachScan(id);
    {
        Guard guard(lock);
        printLine("ScanID: " + std::to_string(id) + "\n");
    }
    follow();
}

void CScan::beginFollowing()
{
    Guard guard(lock);
    printLine("  (built-in commands 'p' PAUSE/RESUME, 'c' CANCEL,  'd' DETACH)\n");
    lastEvent = time(nullptr);
    following = true;
    // What the followed scan's notifications said before: one line, the
    // final one (and following ends at once) when the scan has ended.
    if (heard) {
        printProgress();
    }
}

void CScan::follow()
{
    beginFollowing();
    while (true) {
        {
            Guard guard(lock);
            if (finished) {
                return;
            }
            if (time(nullptr) - lastEvent > SILENCE_LIMIT_SECONDS) {
                // Following ends here too: no notification draws a line
                // after the deadlock's lines.
                finished = true;
                break;
            }
        }
        // scanId is written by this thread only: read here without the lock.
        char key = 0;
        if (terminal->readKey(key)) {
            if (key == 'd') {
                detachFollowed();
            } else if (key == 'p') {
                bool paused = false;
                {
                    Guard guard(lock);
                    paused = state == "PAUSED";
                }
                command(scanId, paused ? "RESUME" : "PAUSE", false);
            } else if (key == 'c') {
                command(scanId, "CANCEL", false);
            }
        }
        usleep(kKeyPollIntervalUs);
    }
    {
        Guard guard(lock);
        printLine("\n\n" + bold(red("Scan deadlock detected !!!")));
    }
    command(scanId, "CANCEL", true);
}

void CScan::detachFollowed()
{
    command(scanId, "DETACH", false);
    Guard guard(lock);
    // The scan may have ended before the key was read, or while the detach
    // was on its way: its own last line is then the last.
    if (endedByDetach) {
        state = "DETACHED";
        printProgress();
    }
}

void CScan::command(int id, const std::string& command, bool print)
{
    std::list<int32_t> targets;
    if (id == -1) {
        targets = api->listScans();
    } else {
        targets.push_back(id);
    }
    for (int32_t target : targets) {
        std::string printed;
        if (command == "CANCEL") {
            api->cancelScan(target);
            printed = "CANCELED";
        } else if (command == "RESUME") {
            api->resumeScan(target);
            printed = "RUNNING";
        } else if (command == "PAUSE") {
            api->pauseScan(target);
            printed = "PAUSED";
        } else if (command == "DETACH") {
            api->detachScan(target);
            Guard guard(lock);
            if (!finished) {
                finished = true;
                endedByDetach = true;
            }
            printed = "DETACHED";
        } else {
            Guard guard(lock);
            printLine(bold(red("Unknown command")));
            return;
        }
        if (print) {
            Guard guard(lock);
            printLine(bold("Scan ") + std::to_string(target) + " " + stateText(printed));
        }
    }
}
