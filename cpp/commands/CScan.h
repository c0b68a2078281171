// "--scan": lists the running on-demand scans, starts a scan of a path,
// attaches to a running scan, and sends CANCEL, RESUME, PAUSE or DETACH to
// one scan or to all of them.
//
// Starting or attaching follows the scan: the progress line is redrawn in
// place from the service's scan notifications, and the keys p, c and d are
// read from the terminal, until the scan completes, is cancelled or
// detached, or the service has been silent for 120 seconds. Only the
// followed scan's notifications change its numbers and state; following
// scan -1 (an attach to -1, which the commands read as every scan) takes
// the state of any scan and draws no line. What the notifications said
// before following began (while a start or an attach waited for its answer)
// is drawn as one line when it begins. Notifications that come before a new
// scan's id is known are kept until it is, those of at most
// MAX_EARLY_SCANS scans: a service that reports on more scans while one
// start waits is not a real one. Once that many are kept, what is kept of
// the scan reported on longest ago is dropped to make room: the newest
// notifications, the new scan's own among them (they may come in between
// the answer's arrival and the main thread taking it), always count. A start
// answered with -1 has started nothing that could be followed: it fails as
// an invalid answer.
//
// Threads: the two notification callbacks run on the client library's worker
// thread while the main thread waits for keys. `lock` guards the shared
// fields and every line printed; it is never held across a remote call or a
// key read (the worker delivers the responses those calls wait for), and the
// callbacks are registered and removed without it (the client holds its
// observer table's guard while a callback runs, so that guard always comes
// before `lock`).
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <list>
#include <map>
#include <mutex>
#include <string>

#include "service_api.pb.h"

class CServiceAPI;
class TerminalGuard;

class CScan {
public:
    // Subscribes to the scan notifications and registers both callbacks.
    CScan(CServiceAPI* api, TerminalGuard* terminal);
    // Unregisters the callbacks; none of them runs any more afterwards.
    ~CScan();

    CScan(const CScan&) = delete;
    CScan& operator=(const CScan&) = delete;

    void subscribe();
    void addObservers();
    void removeObservers();

    // Worker-thread callbacks; the source is not used.
    void onScanProgress(const Velmo::ServiceAPI::NtfScanProgress& notification, const std::string& source);
    void onScanStateChanged(const Velmo::ServiceAPI::NtfScanStateChanged& notification, const std::string& source);

    // Sets word to the state text of value; true for a state that ends
    // following (COMPLETED, CANCELED). A value without a text leaves word.
    static bool takeState(Velmo::ServiceAPI::ScanState value, std::string& word);
    // The bold, coloured state word; "ERROR" in red for an unknown or empty
    // state.
    static std::string stateText(const std::string& state);
    // Redraws the progress line of the followed scan; two line ends once
    // finished. Nothing before following has begun, nor while there is no
    // followed scan. The caller holds `lock`.
    void printProgress();

    // The running scans' ids.
    void list();
    // Starts a scan of path and follows it, or leaves it running detached.
    void start(const std::string& path, bool detach);
    // Attaches to a running scan and follows it.
    void attach(int scanId);
    // The interactive loop: keys, progress line, silence rule.
    void follow();
    // The start of following: the keys' hint line, the silence rule's clock
    // started, the line of what the followed scan's notifications said
    // before (when they said anything), and from then on notifications draw
    // the progress line.
    void beginFollowing();
    // The "d" key: detaches the followed scan and, when that is what ends
    // following, redraws its line as DETACHED. When the scan's own end came
    // first, its line stays the last.
    void detachFollowed();
    // Sends command ("CANCEL", "RESUME", "PAUSE", "DETACH") to the scan, or
    // to every running scan when scanId is -1; with print, one line per
    // scan with the state the command asks for.
    void command(int scanId, const std::string& command, bool print);

    // Seconds without any notification after which following gives up and
    // cancels the scan.
    static const int SILENCE_LIMIT_SECONDS = 120;
    // Scans whose notifications are kept while a start waits for its answer.
    static const std::size_t MAX_EARLY_SCANS = 1000;

private:
    // What the notifications of one scan said before a new scan's id was
    // known.
    struct EarlyNews {
        bool counted = false;  // a progress notification came
        int32_t current = 0;
        int32_t total = 0;
        int32_t detected = 0;
        std::string state;   // empty while no state came
        bool ended = false;  // COMPLETED or CANCELED came: nothing later counts
        std::list<int32_t>::iterator place;  // in earlyOrder
    };
    // What is kept of the scan of that id while a new scan's id is not
    // known; that scan becomes the one reported on last. When
    // MAX_EARLY_SCANS other scans are kept, what is kept of the one
    // reported on longest ago is dropped first. The caller holds `lock`.
    EarlyNews& earlyNewsOf(int32_t id);
    // Once the new scan's id is known: takes what was kept of that scan as
    // if it had come now, and drops the rest. The caller holds `lock`.
    void takeEarlyNews();
    // The notification of scan id is the followed scan's. The caller holds
    // `lock`.
    bool isFollowed(int32_t id) const;

    CServiceAPI* api;
    TerminalGuard* terminal;
    std::string state;
    bool following;  // the hint line is out: the progress line may be drawn
    bool heard;      // a notification of the followed scan came before following began
    bool finished;
    bool endedByDetach;  // finished was set by a DETACH, not by the scan's end
    int32_t scanId;  // written by the main thread only, under lock
    // scanId is the followed scan's: from the start for an attach, once the
    // answer has come for a start. Written like scanId.
    bool idKnown;
    int32_t current;
    int32_t total;
    int32_t detected;
    time_t lastEvent;
    std::map<int32_t, EarlyNews> earlyNews;  // by scan id, while the id is not known
    std::list<int32_t> earlyOrder;           // their ids, the one reported on longest ago first
    std::mutex lock;
};
