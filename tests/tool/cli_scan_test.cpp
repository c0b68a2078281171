// "--scan": the listing of running scans, the control commands, and the
// following of a started or attached scan from the service's notifications,
// with the keys p, c and d read from standard input.
//
// Notifications reach the tool either from a step of the run (once its
// output shows a given text) or from a hook of the fake that runs when a
// request arrives, before the response is sent; either way their order
// relative to the tool's own actions is fixed.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <termios.h>

#include <gtest/gtest.h>

#include "CScan.h"
#include "cli_support.h"

using namespace vesk_test;
using namespace Velmo::ServiceAPI;

namespace {

const std::string kHint = "  (built-in commands 'p' PAUSE/RESUME, 'c' CANCEL,  'd' DETACH)\n\n";

// The plain-text progress line: the state word padded to 30 columns.
std::string line(int id, int current, int total, const char* percent, const std::string& word,
                 const std::string& threats = "")
{
    char numbers[64];
    std::snprintf(numbers, sizeof(numbers), "\rScan %03d: %06d of %06d (%s) ", id, current, total, percent);
    return numbers + std::string(30 - word.size(), ' ') + word + " " + threats;
}

}  // namespace

class CliScanTest : public CliTest {
protected:
    void SetUp() override
    {
        CliTest::SetUp();
        // Hooks run on the fake's thread, before and right behind the canned
        // answer.
        fake.setFallback([this](const ServiceAPIClientMsg& request, const std::string& peer) {
            const std::string call = request.service() + "." + request.operation();
            const std::function<void()> before = hookOf(beforeHooks, call);
            if (before) {
                before();
            }
            Answer answer = agent.answer(request, peer);
            answer.then = hookOf(behindHooks, call);
            return answer;
        });
    }

    // Runs hook when a request for "service.operation" arrives, before it is
    // answered: notifications it pushes reach the tool before the response.
    void beforeAnswer(const std::string& call, std::function<void()> hook)
    {
        std::lock_guard<std::mutex> lock(hooksMutex);
        beforeHooks[call] = std::move(hook);
    }

    // Runs hook once the answer to "service.operation" is queued:
    // notifications it pushes go out right behind the response, in the same
    // pass of the fake.
    void behindAnswer(const std::string& call, std::function<void()> hook)
    {
        std::lock_guard<std::mutex> lock(hooksMutex);
        behindHooks[call] = std::move(hook);
    }

    std::function<void()> hookOf(const std::map<std::string, std::function<void()>>& hooks, const std::string& call)
    {
        std::lock_guard<std::mutex> lock(hooksMutex);
        const auto it = hooks.find(call);
        return it != hooks.end() ? it->second : nullptr;
    }

    void progress(int32_t id, int32_t current, int32_t total, int32_t treats)
    {
        pushScanProgress(fake, id, current, total, treats);
    }

    void stateOf(int32_t id, ScanState state) { pushScanState(fake, id, state); }

    void running(const std::vector<int32_t>& ids)
    {
        change([&](CannedData& d) { d.runningScans = ids; });
    }

    ToolResult follow(const std::vector<std::string>& args, const std::vector<ToolStep>& steps,
                      const std::string& input = "")
    {
        ToolRun run = toolRun(args);
        run.steps = steps;
        run.input = input;
        return runTool(run);
    }

    // The "Scan" requests received, as "operation argument": the scan id, or
    // the path of a start.
    std::vector<std::string> scanCalls() const
    {
        std::vector<std::string> result;
        for (const ReceivedMessage& m : fake.received()) {
            if (!m.hasEnvelope || m.envelope.service() != "Scan") {
                continue;
            }
            const std::string& op = m.envelope.operation();
            std::string text = op;
            if (op == "start") {
                MsgArgsScanConfig config;
                config.ParseFromString(m.envelope.data());
                for (const std::string& path : config.configuration().scanpaths()) {
                    text += " " + path;
                }
                EXPECT_EQ(SCAN_TYPE_CUSTOM, config.configuration().scantype());
            } else if (op != "list") {
                MsgArgsScanId id;
                EXPECT_TRUE(id.ParseFromString(m.envelope.data())) << op;
                text += " " + std::to_string(id.scanid());
            }
            result.push_back(text);
        }
        return result;
    }

    std::mutex hooksMutex;
    std::map<std::string, std::function<void()>> beforeHooks;
    std::map<std::string, std::function<void()>> behindHooks;
};
VESK_BOTH_PROGRAMS(CliScanTest);

TEST_P(CliScanTest, ListingShowsTheRunningScansAfterSubscribing)
{
    const Styles c{true};
    struct Case {
        std::vector<int32_t> ids;
        bool text;
        std::string body;
    };
    const std::vector<Case> cases = {
        {{3, 5, 12}, false, c.underline("Scans in progress") + "\n\nScanID: 3\nScanID: 5\nScanID: 12\n"},
        {{7}, true, "Scans in progress\n\nScanID: 7\n"},
        {{}, false, "There are no scans in progress\n\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::PrintToString(k.ids));
        running(k.ids);
        fake.clearReceived();
        std::vector<std::string> args = {"--scan", "--showall"};
        if (k.text) {
            args.push_back("--text");
        }
        const ToolResult result = runToolWith(args);
        EXPECT_TRUE(result.exited) << result.err;
        EXPECT_EQ(0, result.status);
        EXPECT_EQ(programBanner(!k.text) + k.body + kFinal, result.out);
        EXPECT_EQ("", result.err);
        EXPECT_EQ(std::vector<std::string>{"list"}, scanCalls());

        // The subscription names the bare notification types, in this order.
        const auto filters = fake.calls("Notification", "setNtfFilter");
        EXPECT_EQ(1u, filters.size());
        MsgFilterList list;
        const bool parsed = filters.size() == 1 && list.ParseFromString(filters[0].envelope.data());
        EXPECT_TRUE(parsed);
        if (!parsed) {
            continue;
        }
        EXPECT_EQ(MsgFilterList::FILTER_ACTION_SET, list.action());
        EXPECT_EQ(2, list.filters_size());
        if (list.filters_size() != 2) {
            continue;
        }
        EXPECT_EQ("NtfScanProgress", list.filters(0).type());
        EXPECT_EQ("NtfScanStateChanged", list.filters(1).type());
        EXPECT_FALSE(list.filters(0).has_subtype());
    }
}

TEST_P(CliScanTest, StartedScanIsFollowedUntilItCompletes)
{
    const Styles c{true};
    const ToolResult result = follow({"--scan", "--path", "/home/user"},
                                     {{kHint, [&] {
                                           progress(6, 0, 1000, 0);  // before any state: ERROR
                                           stateOf(6, RUNNING);
                                           progress(6, 50, 1000, 0);
                                           progress(6, 250, 1000, 0);
                                           progress(6, 500, 1000, 7);
                                           progress(6, 1000, 1000, 7);
                                           stateOf(6, COMPLETED);
                                       },
                                       ""}});
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(0, result.status);
    EXPECT_EQ("", result.err);
    const std::string running = c.bold(c.green("RUNNING"));  // exactly 30 bytes
    const std::string threats = c.bold(c.red("[Treats detected: 007]"));
    EXPECT_EQ(programBanner(true) + c.underline("Start on-demand scan") + "\n\n" + "New scanID: 6\n\n" + kHint +
                  "\rScan 006: 000000 of 001000 ( 0%)   " + c.bold(c.red("ERROR")) + " " +
                  "\rScan 006: 000000 of 001000 ( 0%) " + running + " " +
                  "\rScan 006: 000050 of 001000 ( 5%) " + running + " " +
                  "\rScan 006: 000250 of 001000 (25%) " + running + " " +
                  "\rScan 006: 000500 of 001000 (50%) " + running + " " + threats +
                  "\rScan 006: 001000 of 001000 (100%) " + running + " " + threats +
                  "\rScan 006: 001000 of 001000 (100%) " + c.bold(c.green("COMPLETED")) + " " + threats + "\n\n" +
                  kFinal,
              result.out);
    EXPECT_EQ((std::vector<std::string>{"start /home/user"}), scanCalls());
}

TEST_P(CliScanTest, DetachedStartReturnsAfterTheDetach)
{
    // A detached start never follows: notifications that come in while it
    // detaches draw nothing.
    beforeAnswer("Scan.detach", [&] {
        stateOf(6, RUNNING);
        progress(6, 1, 4, 0);
    });
    const ToolResult result = runToolWith({"--scan", "--path", "/srv/data", "--detach", "--text"});
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(0, result.status);
    EXPECT_EQ(programBanner(false) + "Start on-demand scan\n\nNew scanID: 6\n\n" + kFinal, result.out);
    EXPECT_EQ((std::vector<std::string>{"start /srv/data", "detach 6"}), scanCalls());
}

TEST_P(CliScanTest, AttachedScanIsFollowedUntilItIsCancelled)
{
    // Attached, the scan is taken as RUNNING until the service says more;
    // in plain text the state word is padded to 30 columns. A notification
    // that comes in before the attach is answered draws its line after the
    // hint, not before.
    beforeAnswer("Scan.attach", [&] { progress(5, 1, 4, 0); });
    const ToolResult result = follow({"--scan", "5", "--attach", "--text"}, {{kHint, [&] {
                                                                                 progress(5, 0, 0, 0);
                                                                                 progress(5, 30, 120, 2);
                                                                                 stateOf(5, PAUSED);
                                                                                 stateOf(5, NOT_STARTED);
                                                                                 stateOf(5, CANCELED);
                                                                             },
                                                                             ""}});
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(0, result.status);
    EXPECT_EQ("", result.err);
    const std::string threats = " [Treats detected: 002]";
    EXPECT_EQ(programBanner(false) + "Attach to on-demand scan\n\nScanID: 5\n\n" + kHint +
                  "\rScan 005: 000001 of 000004 (25%) " + std::string(23, ' ') + "RUNNING " +
                  "\rScan 005: 000000 of 000000 ( 0%) " + std::string(23, ' ') + "RUNNING " +
                  "\rScan 005: 000030 of 000120 (25%) " + std::string(23, ' ') + "RUNNING" + threats +
                  "\rScan 005: 000030 of 000120 (25%) " + std::string(24, ' ') + "PAUSED" + threats +
                  "\rScan 005: 000030 of 000120 (25%) " + std::string(19, ' ') + "NOT_STARTED" + threats +
                  "\rScan 005: 000030 of 000120 (25%) " + std::string(22, ' ') + "CANCELED" + threats + "\n\n" +
                  kFinal,
              result.out);
    EXPECT_EQ((std::vector<std::string>{"attach 5"}), scanCalls());
}

// A state change of another scan is not the followed scan's: it leaves the
// state word alone and does not end following. Progress of another scan
// redraws the line with unchanged numbers. The new scan's state that came
// before its id was known counts, and draws its line after the hint.
TEST_P(CliScanTest, NotificationsOfAnotherScanLeaveTheFollowedScanAlone)
{
    beforeAnswer("Scan.start", [&] { stateOf(6, RUNNING); });
    const Styles c{true};
    const ToolResult result = follow({"--scan", "--path", "/home"}, {{kHint, [&] {
                                                                          stateOf(3, PAUSED);
                                                                          progress(3, 10, 20, 1);
                                                                          stateOf(3, COMPLETED);
                                                                          stateOf(5, CANCELED);
                                                                          progress(6, 5, 10, 0);
                                                                          stateOf(6, COMPLETED);
                                                                      },
                                                                      ""}});
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(0, result.status);
    EXPECT_EQ("", result.err);
    const std::string unchanged = "\rScan 006: 000000 of 000000 ( 0%) " + c.bold(c.green("RUNNING")) + " ";
    EXPECT_EQ(programBanner(true) + c.underline("Start on-demand scan") + "\n\n" + "New scanID: 6\n\n" + kHint +
                  unchanged + unchanged + unchanged + unchanged + unchanged +
                  "\rScan 006: 000005 of 000010 (50%) " + c.bold(c.green("RUNNING")) + " " +
                  "\rScan 006: 000005 of 000010 (50%) " + c.bold(c.green("COMPLETED")) + " \n\n" + kFinal,
              result.out);
}

// Notifications that come before following begins (while the start or the
// attach waits for its answer) draw nothing then; once the hint is out, one
// line shows what the followed scan's said, the final one when it ended.
// Before a new scan's id is known every notification is kept; once it is,
// only that scan's count; of more scans than it keeps, those reported on
// longest ago are dropped, never the newest. -1 is every scan to the
// commands: a start answered with it is an invalid answer, and following -1
// (an attach to it) takes the state of any scan and draws no line.
TEST_P(CliScanTest, NotificationsAroundTheAnswerCountForTheFollowedScan)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* answered;          // the call the notifications come before
        std::function<void()> before;  // pushed before its answer; may be null
        std::function<void()> after;   // pushed once `shown` is out; may be null
        std::string shown;             // the output after the banner, up to the pushes after the answer
        std::string rest;              // the output after those
        std::vector<std::string> calls;
        int32_t newScanId = 6;  // the canned answer to a start
        int status = 0;
        std::function<void()> behind = nullptr;  // pushed right behind its answer, in the same pass; may be null
        // The output the row also takes instead of `rest`, where the threads'
        // timing decides whether a notification pushed behind the answer
        // draws a line of its own after the hint; empty: none.
        std::string orRest = "";
    };
    const std::string attachTitle = "Attach to on-demand scan\n\n";
    const std::string startTitle = "Start on-demand scan\n\n";
    const std::string started = startTitle + "New scanID: 6\n\n";
    const std::string invalid = startTitle + either("EXCEPTION!\n", "Invalid response\n");
    const auto everyScanEnds = [&] {
        progress(-1, 5, 10, 0);
        stateOf(-1, COMPLETED);
    };
    // Twice as many other scans as a start keeps report while it waits.
    const auto manyScansReport = [&] {
        for (int32_t id = 1000; id < 1000 + 2 * static_cast<int32_t>(CScan::MAX_EARLY_SCANS); ++id) {
            progress(id, 1, 2, 0);
        }
    };
    const std::vector<Case> cases = {
        {"attach: the scan's end before the answer", {"--scan", "9", "--attach", "--text"}, "Scan.attach",
         [&] {
             progress(9, 48, 48, 2);
             stateOf(9, COMPLETED);
         },
         nullptr, attachTitle + "ScanID: 9\n\n" + kHint,
         line(9, 48, 48, "100%", "COMPLETED", "[Treats detected: 002]") + "\n\n" + kFinal, {"attach 9"}},
        {"attach: paused before the answer", {"--scan", "5", "--attach", "--text"}, "Scan.attach",
         [&] { stateOf(5, PAUSED); },
         [&] {
             progress(5, 10, 40, 0);
             stateOf(5, CANCELED);
         },
         attachTitle + "ScanID: 5\n\n" + kHint,
         line(5, 0, 0, " 0%", "PAUSED") + line(5, 10, 40, "25%", "PAUSED") + line(5, 10, 40, "25%", "CANCELED") +
             "\n\n" + kFinal,
         {"attach 5"}},
        {"start: the new scan's end before the answer", {"--scan", "--path", "/srv", "--text"}, "Scan.start",
         [&] {
             progress(6, 3, 3, 0);
             stateOf(6, COMPLETED);
         },
         nullptr, started + kHint, line(6, 3, 3, "100%", "COMPLETED") + "\n\n" + kFinal, {"start /srv"}},
        {"start: another scan's end before the answer", {"--scan", "--path", "/srv", "--text"}, "Scan.start",
         [&] {
             progress(3, 7, 9, 1);
             stateOf(3, COMPLETED);
         },
         [&] {
             stateOf(6, RUNNING);
             progress(6, 2, 4, 0);
             stateOf(6, COMPLETED);
         },
         started + kHint,
         line(6, 0, 0, " 0%", "RUNNING") + line(6, 2, 4, "50%", "RUNNING") + line(6, 2, 4, "50%", "COMPLETED") +
             "\n\n" + kFinal,
         {"start /srv"}},
        // Nothing is followed, detached or cancelled: the command has ended
        // before the service reports on -1.
        {"start answered with -1", {"--scan", "--path", "/srv", "--text"}, "Scan.start", nullptr, everyScanEnds,
         invalid, "", {"start /srv"}, -1, 255},
        {"detached start answered with -1", {"--scan", "--path", "/srv", "--detach", "--text"}, "Scan.start",
         nullptr, everyScanEnds, invalid, "", {"start /srv"}, -1, 255},
        // The leading blank keeps the entry from reading as an option.
        {"attach to -1: another scan's end ends following", {"--scan", " -1", "--attach", "--text"}, "Scan.attach",
         nullptr,
         [&] {
             stateOf(3, RUNNING);
             progress(3, 5, 10, 0);
             stateOf(3, COMPLETED);
         },
         attachTitle + "ScanID: -1\n\n" + kHint, kFinal, {"attach -1"}},
        // What the worker takes in before the main thread has the answer
        // is still kept: the scans reported on longest ago make room.
        {"start: more scans than are kept, then the new scan's end right behind the answer",
         {"--scan", "--path", "/srv", "--text"}, "Scan.start", manyScansReport, nullptr,
         startTitle + "New scanID: 42\n\n" + kHint, line(42, 7, 7, "100%", "COMPLETED") + "\n\n" + kFinal,
         {"start /srv"}, 42, 0,
         [&] {
             progress(42, 7, 7, 0);
             stateOf(42, COMPLETED);
         },
         line(42, 7, 7, "100%", "ERROR") + line(42, 7, 7, "100%", "COMPLETED") + "\n\n" + kFinal},
    };
    // The canned service answers an attach to a listed id only: -1, every
    // scan to a real service, is listed too.
    running({3, 5, 9, -1});
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        change([&](CannedData& d) { d.nextScanId = k.newScanId; });
        beforeAnswer(k.answered, k.before);
        behindAnswer(k.answered, k.behind);
        fake.clearReceived();
        ToolRun run = toolRun(k.args);
        if (k.after) {
            run.steps.push_back({k.shown, k.after, ""});
        }
        // A row that hangs fails on its own; the next rows still run.
        run.timeout = std::chrono::seconds(20);
        const ToolResult result = runTool(run);
        beforeAnswer(k.answered, nullptr);
        behindAnswer(k.answered, nullptr);
        EXPECT_FALSE(result.timedOut);
        EXPECT_TRUE(result.exited) << result.err;
        EXPECT_EQ(k.status, result.status);
        EXPECT_EQ("", result.err);
        const std::string head = programBanner(false) + k.shown;
        if (k.orRest.empty() || result.out != head + k.orRest) {
            EXPECT_EQ(head + k.rest, result.out);
        }
        EXPECT_EQ(k.calls, scanCalls());
    }
}

// What a start keeps of other scans while it waits for its answer is
// bounded: a service that reports on many times more scans than are kept in
// that time costs no more memory than one that reports as often on one
// scan. At the bound what is kept of the scan reported on longest ago is
// dropped, here the new scan's own first report; what the new scan reports
// afterwards is followed as usual.
//
// The flood is large enough for a clear difference in memory, and small
// enough that a busy machine still gets through it well within the 30
// seconds that the tool waits for the answer behind it: it takes a fraction
// of a second alone.
TEST_P(CliScanTest, WhatIsKeptBeforeAStartsAnswerIsBounded)
{
    const int kScans = 20 * static_cast<int>(CScan::MAX_EARLY_SCANS);
    const std::string afterTheHint =
        line(6, 2, 4, "50%", "RUNNING") + line(6, 2, 4, "50%", "COMPLETED") + "\n\n" + kFinal;
    struct Case {
        const char* name;
        bool distinct;        // every notification of the flood is of another scan
        std::string followed;  // the output after the hint
    };
    const Case cases[] = {
        {"one scan: the new scan's first report is kept", false,
         line(6, 1, 4, "25%", "PAUSED") + line(6, 1, 4, "25%", "RUNNING") + afterTheHint},
        {"as many scans as notifications: the new scan's first report makes room", true,
         line(6, 0, 0, " 0%", "RUNNING") + afterTheHint},
    };
    std::map<bool, long> peakKb;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        change([](CannedData& d) { d.nextScanId = 6; });
        beforeAnswer("Scan.start", [&] {
            progress(6, 1, 4, 0);
            stateOf(6, PAUSED);
            for (int i = 0; i < kScans; ++i) {
                progress(k.distinct ? 1000 + i : 1000, i % 100, 100, 0);
            }
        });
        fake.clearReceived();
        ToolRun run = toolRun({"--scan", "--path", "/srv", "--text"});
        run.steps = {{kHint, [&] {
                          stateOf(6, RUNNING);
                          progress(6, 2, 4, 0);
                          stateOf(6, COMPLETED);
                      },
                      ""}};
        run.timeout = std::chrono::seconds(60);
        const ToolResult result = runTool(run);
        EXPECT_FALSE(result.timedOut);
        EXPECT_TRUE(result.exited) << result.err;
        EXPECT_EQ(0, result.status);
        EXPECT_EQ(programBanner(false) + "Start on-demand scan\n\nNew scanID: 6\n\n" + kHint + k.followed,
                  result.out);
        peakKb[k.distinct] = result.peakMemoryKb;
    }
    beforeAnswer("Scan.start", nullptr);
    // Every kept scan costs some 140 bytes: 2.8 MB for all of them, 140 KB
    // for those at the bound. Under ThreadSanitizer, whose allocator and
    // shadow memory add to every allocation, it costs some 850 bytes.
    // AddressSanitizer's allocator keeps freed memory aside for a while, and
    // its peaks differ by megabytes from one run to the next whatever the
    // tool keeps: there the figures tell nothing.
#if !defined(__SANITIZE_ADDRESS__)
#if defined(__SANITIZE_THREAD__)
    const long bytesPerScan = 850;
#else
    const long bytesPerScan = 140;
#endif
    const long allScansKb = kScans * bytesPerScan / 1024;
    EXPECT_LT(peakKb[true] - peakKb[false], allScansKb / 2) << "one scan: " << peakKb[false] << " KB";
#endif
}

TEST_P(CliScanTest, KeyPPausesAndResumesOnlyOnceThePauseHasArrived)
{
    const Styles c{true};
    // The keys are there at once: the second is read after the PAUSE call
    // has returned, and the service reported PAUSED before its response;
    // the COMPLETED reported before the RESUME response ends following, so
    // "d" is never read (it ends a tool that got "p" wrong).
    beforeAnswer("Scan.pause", [&] { stateOf(5, PAUSED); });
    beforeAnswer("Scan.resume", [&] {
        stateOf(5, RUNNING);
        stateOf(5, COMPLETED);
    });
    ToolResult result = follow({"--scan", "5", "--attach"}, {{kHint, nullptr, "ppd"}});
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(0, result.status);
    EXPECT_EQ("", result.err);
    const std::string line = "\rScan 005: 000000 of 000000 ( 0%) ";
    EXPECT_EQ(programBanner(true) + c.underline("Attach to on-demand scan") + "\n\nScanID: 5\n\n" + kHint + line +
                  " " + c.bold(c.yellow("PAUSED")) + " " + line + c.bold(c.green("RUNNING")) + " " + line +
                  c.bold(c.green("COMPLETED")) + " \n\n" + kFinal,
              result.out);
    EXPECT_EQ((std::vector<std::string>{"attach 5", "pause 5", "resume 5"}), scanCalls());

    // While the service has not reported the pause, "p" asks for it again.
    beforeAnswer("Scan.pause", nullptr);
    fake.clearReceived();
    result = follow({"--scan", "5", "--attach", "--text"}, {{kHint, nullptr, "ppd"}});
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(0, result.status);
    EXPECT_EQ((std::vector<std::string>{"attach 5", "pause 5", "pause 5", "detach 5"}), scanCalls());
}

TEST_P(CliScanTest, KeyCCancelsAndFollowingGoesOnUntilTheServiceReportsIt)
{
    // Keys are case-sensitive; other keys, Ctrl-C included, are ignored.
    beforeAnswer("Scan.cancel", [&] {
        progress(5, 40, 50, 0);
        stateOf(5, CANCELED);
    });
    const ToolResult result = follow({"--scan", "5", "--attach", "--text"}, {{kHint, nullptr, "xPCD\x03 c"}});
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(0, result.status);
    EXPECT_EQ("", result.err);
    EXPECT_EQ(programBanner(false) + "Attach to on-demand scan\n\nScanID: 5\n\n" + kHint +
                  "\rScan 005: 000040 of 000050 (80%) " + std::string(23, ' ') + "RUNNING " +
                  "\rScan 005: 000040 of 000050 (80%) " + std::string(22, ' ') + "CANCELED \n\n" + kFinal,
              result.out);
    EXPECT_EQ((std::vector<std::string>{"attach 5", "cancel 5"}), scanCalls());
}

TEST_P(CliScanTest, KeyDDetachesAndEndsFollowing)
{
    const Styles c{true};
    struct Case {
        std::vector<std::string> args;
        int32_t id;
        std::string idText;
    };
    // Only the command row defaults to ALL: here the value is a number.
    const std::vector<Case> cases = {
        {{"--scan", "5", "--attach"}, 5, "005"},
        {{"--scan", "ALL", "--attach"}, 0, "000"},
        {{"--attach", "--scan"}, 0, "000"},
    };
    running({0, 5});
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::PrintToString(k.args));
        fake.clearReceived();
        const ToolResult result = follow(k.args, {{kHint, [&] { progress(k.id, 12, 48, 0); }, ""},
                                                  {"(25%)", nullptr, "d"}});
        EXPECT_TRUE(result.exited) << result.err;
        EXPECT_EQ(0, result.status);
        EXPECT_EQ("", result.err);
        const std::string line = "\rScan " + k.idText + ": 000012 of 000048 (25%) ";
        EXPECT_EQ(programBanner(true) + c.underline("Attach to on-demand scan") + "\n\nScanID: " +
                      std::to_string(k.id) + "\n\n" + kHint + line + c.bold(c.green("RUNNING")) + " " + line +
                      c.bold(c.yellow("DETACHED")) + " \n\n" + kFinal,
                  result.out);
        const std::string id = std::to_string(k.id);
        EXPECT_EQ((std::vector<std::string>{"attach " + id, "detach " + id}), scanCalls());
    }
}

// "d" pressed as the scan ends: its end reaches the tool before the answer
// to the detach. The end's own line, with its two line ends, stays the last.
TEST_P(CliScanTest, ScanThatEndsAsItIsDetachedKeepsItsOwnLastLine)
{
    struct Case {
        ScanState end;
        std::string word;  // as the plain-text line shows it, padded to 30
    };
    for (const Case& k : {Case{COMPLETED, std::string(21, ' ') + "COMPLETED"},
                          Case{CANCELED, std::string(22, ' ') + "CANCELED"}}) {
        SCOPED_TRACE(k.word);
        beforeAnswer("Scan.detach", [&] { stateOf(5, k.end); });
        fake.clearReceived();
        const ToolResult result = follow({"--scan", "5", "--attach", "--text"},
                                         {{kHint, [&] { progress(5, 12, 48, 0); }, ""}, {"(25%)", nullptr, "d"}});
        EXPECT_TRUE(result.exited) << result.err;
        EXPECT_EQ(0, result.status);
        EXPECT_EQ("", result.err);
        const std::string line = "\rScan 005: 000012 of 000048 (25%) ";
        EXPECT_EQ(programBanner(false) + "Attach to on-demand scan\n\nScanID: 5\n\n" + kHint + line +
                      std::string(23, ' ') + "RUNNING " + line + k.word + " \n\n" + kFinal,
                  result.out);
        EXPECT_EQ((std::vector<std::string>{"attach 5", "detach 5"}), scanCalls());
    }
}

TEST_P(CliScanTest, CommandGoesToOneScanOrToEveryRunningScan)
{
    const Styles c{true};
    const auto line = [&](int id, const std::string& word) {
        return c.bold("Scan ") + std::to_string(id) + " " + word + "\n";
    };
    const std::string paused = c.bold(c.yellow("PAUSED"));
    const std::string unknown = c.bold(c.red("Unknown command")) + "\n";
    struct Case {
        std::vector<std::string> args;
        std::vector<int32_t> running;
        std::string body;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases = {
        {{"--scan", "5", "--cmd", "PAUSE"}, {3, 5}, line(5, paused), {"pause 5"}},
        {{"--scan", "ALL", "--cmd", "PAUSE"},
         {5, 3},
         line(5, paused) + line(3, paused),
         {"list", "pause 5", "pause 3"}},
        {{"--scan", "--cmd", "RESUME"},
         {3, 5},
         line(3, c.bold(c.green("RUNNING"))) + line(5, c.bold(c.green("RUNNING"))),
         {"list", "resume 3", "resume 5"}},
        {{"--cmd", "CANCEL", "--scan"},
         {3, 5},
         line(3, c.bold(c.red("CANCELED"))) + line(5, c.bold(c.red("CANCELED"))),
         {"list", "cancel 3", "cancel 5"}},
        {{"--scan", "3", "--cmd", "DETACH"}, {3, 5}, line(3, c.bold(c.yellow("DETACHED"))), {"detach 3"}},
        // "all" is no keyword: atoi gives scan 0.
        {{"--scan", "all", "--cmd", "PAUSE"}, {0, 3}, line(0, paused), {"pause 0"}},
        // Unknown command texts are reported once, when there is a target.
        {{"--scan", "ALL", "--cmd", "pause"}, {3, 5}, unknown, {"list"}},
        {{"--scan", "5", "--cmd", "Cancel"}, {3, 5}, unknown, {}},
        {{"--scan", "5", "--cmd"}, {3, 5}, unknown, {}},
        {{"--scan", "ALL", "--cmd", "pause"}, {}, "", {"list"}},
        {{"--scan", "ALL", "--cmd", "CANCEL"}, {}, "", {"list"}},
        // The listing row comes first.
        {{"--scan", "ALL", "--cmd", "PAUSE", "--showall"},
         {4},
         c.underline("Scans in progress") + "\n\nScanID: 4\n",
         {"list"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::PrintToString(k.args));
        running(k.running);
        fake.clearReceived();
        const ToolResult result = runToolWith(k.args);
        EXPECT_TRUE(result.exited) << result.err;
        EXPECT_EQ(0, result.status);
        EXPECT_EQ(programBanner(true) + k.body + kFinal, result.out);
        EXPECT_EQ("", result.err);
        EXPECT_EQ(k.calls, scanCalls());
    }

    running({3, 5});
    fake.clearReceived();
    const ToolResult result = runToolWith({"--scan", "ALL", "--cmd", "PAUSE", "--text"});
    EXPECT_EQ(programBanner(false) + "Scan 3 PAUSED\nScan 5 PAUSED\n" + kFinal, result.out);
}

TEST_P(CliScanTest, FailingCommandStopsAtItsTarget)
{
    running({3, 5});
    fake.scriptOnce("Scan", "cancel", Answer::error("scan 3 is busy"));
    const ToolResult result = runToolWith({"--scan", "ALL", "--cmd", "CANCEL"});
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(255, result.status);
    EXPECT_EQ(programBanner(true) + either("EXCEPTION!\n", "scan 3 is busy\n"), result.out);
    EXPECT_EQ((std::vector<std::string>{"list", "cancel 3"}), scanCalls());
}

// With a terminal on standard input, following runs in raw mode: Ctrl-C is a
// key like any other (no signal), keys need no line end and are not echoed;
// the terminal gets its modes back afterwards.
TEST_P(CliScanTest, FollowingReadsRawKeysFromTheTerminal)
{
    ToolRun run = toolRun({"--scan", "5", "--attach", "--text"});
    run.terminal = true;
    run.timeout = std::chrono::seconds(60);
    run.steps = {{kHint, nullptr, "\x03"}, {"", [&] { progress(5, 1, 4, 0); }, ""}, {"(25%)", nullptr, "d"}};
    const ToolResult result = runTool(run);
    ASSERT_FALSE(result.timedOut);
    ASSERT_TRUE(result.exited) << "signal " << result.signal << " " << result.err;
    EXPECT_EQ(0, result.status);
    EXPECT_EQ(3u, result.stepsDone);
    EXPECT_EQ(programBanner(false) + "Attach to on-demand scan\n\nScanID: 5\n\n" + kHint +
                  "\rScan 005: 000001 of 000004 (25%) " + std::string(23, ' ') + "RUNNING " +
                  "\rScan 005: 000001 of 000004 (25%) " + std::string(22, ' ') + "DETACHED \n\n" + kFinal,
              result.out);
    EXPECT_EQ("", result.terminalOutput);
    const unsigned long modes = ISIG | ICANON | ECHO | ECHONL | IEXTEN;
    EXPECT_EQ(modes, result.terminalFlags & modes);
    EXPECT_EQ((std::vector<std::string>{"attach 5", "detach 5"}), scanCalls());
}

// Against the canned service as the demo runs it, whose scans go forward by
// themselves: the follow loop and its keys meet a service that reports on
// its own time.
class CliScanRunningTest : public CliTest {
protected:
    void SetUp() override
    {
        CliTest::SetUp();
        agent.runScans(fake);
    }

    // One progress line as drawn in plain text.
    struct Drawn {
        int id = -1;
        int current = -1;
        int total = -1;
        std::string state;
        int threats = 0;
    };

    // The progress lines of the output, in order.
    static std::vector<Drawn> drawnLines(const std::string& out)
    {
        std::vector<Drawn> result;
        std::string::size_type at = 0;
        while ((at = out.find("\rScan ", at)) != std::string::npos) {
            const std::string::size_type end = out.find_first_of("\r\n", at + 1);
            const std::string line = out.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
            at = end;
            Drawn d;
            int used = 0;
            if (std::sscanf(line.c_str(), "Scan %d: %d of %d (%*[^)])%n", &d.id, &d.current, &d.total, &used) < 3 ||
                used == 0) {
                ADD_FAILURE() << "not a progress line: " << line;
                continue;
            }
            char word[32] = {0};
            std::sscanf(line.c_str() + used, "%31s", word);
            d.state = word;
            const std::string::size_type threats = line.find("[Treats detected: ");
            if (threats != std::string::npos) {
                d.threats = std::atoi(line.c_str() + threats + 18);
            }
            result.push_back(d);
        }
        return result;
    }

    // Each value once, in order, as the lines show it (a line drawn again
    // with the same value counts once).
    template <typename Value, typename Take>
    static std::vector<Value> changes(const std::vector<Drawn>& drawn, Take take)
    {
        std::vector<Value> result;
        for (const Drawn& d : drawn) {
            const Value v = take(d);
            if (result.empty() || result.back() != v) {
                result.push_back(v);
            }
        }
        return result;
    }

    ToolResult runKeys(const std::vector<std::string>& args, const std::vector<ToolStep>& steps)
    {
        ToolRun run = toolRun(args);
        run.steps = steps;
        // Well within the 120 seconds of silence after which the tool gives up.
        run.timeout = std::chrono::seconds(30);
        return runTool(run);
    }

    bool listed(int32_t id)
    {
        const ToolResult result = runToolWith({"--scan", "--showall", "--text"});
        EXPECT_EQ(0, result.status) << result.err;
        return result.out.find("ScanID: " + std::to_string(id) + "\n") != std::string::npos;
    }
};
VESK_BOTH_PROGRAMS(CliScanRunningTest);

TEST_P(CliScanRunningTest, ScansGoForwardAndAnswerTheKeys)
{
    // A progress line that shows the scan's total: the service's own count.
    char ofAll[32];
    std::snprintf(ofAll, sizeof(ofAll), " of %06d", CannedAgent::kScanFiles);
    // Long enough for a running scan to move on.
    const auto someSteps = 4 * CannedAgent::kScanStep;
    // The scans that the keys end or leave run slowly, 90 seconds and more
    // from where the listed scans stand, so that neither ends by itself
    // while a busy machine runs the tool. The started scan runs at the usual
    // pace, to its end within a run's time-out.
    const int32_t kSlowly = 2;
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int32_t id;
        std::vector<ToolStep> steps;
        std::vector<std::string> states;  // each state word in the order the lines show them
        bool stillRuns;                   // the scan runs on in the service afterwards
        int32_t filesPerStep;             // how fast the service's scans go
    };
    const std::vector<Case> cases = {
        {"a started scan, followed to its end", {"--scan", "--path", "/tmp", "--text"}, 6, {}, {"RUNNING", "COMPLETED"},
         false, CannedAgent::kScanFilesPerStep},
        // Paused for a while before "p" again resumes it.
        {"p, p and c",
         {"--scan", "5", "--attach", "--text"},
         5,
         {{"RUNNING", nullptr, "p"},
          {"PAUSED", [&] { std::this_thread::sleep_for(someSteps); }, "p"},
          {"RUNNING", nullptr, "c"}},
         {"RUNNING", "PAUSED", "RUNNING", "CANCELED"},
         false, kSlowly},
        // Detached once the service's own progress has come.
        {"d", {"--scan", "3", "--attach", "--text"}, 3, {{ofAll, nullptr, ""}, {ofAll, nullptr, "d"}},
         {"RUNNING", "DETACHED"}, true, kSlowly},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        change([&](CannedData& d) { d.scanFilesPerStep = k.filesPerStep; });
        const ToolResult result = runKeys(k.args, k.steps);
        const Clock::time_point ended = Clock::now();
        EXPECT_FALSE(result.timedOut) << result.out;
        EXPECT_TRUE(result.exited) << result.err;
        EXPECT_EQ(0, result.status);
        EXPECT_EQ("", result.err);
        EXPECT_EQ(k.steps.size(), result.stepsDone);
        EXPECT_EQ("\n\n" + kFinal, result.out.substr(result.out.size() - std::min<std::size_t>(4, result.out.size())));

        const std::vector<Drawn> drawn = drawnLines(result.out);
        EXPECT_FALSE(drawn.empty()) << result.out;
        if (drawn.empty()) {
            continue;
        }
        EXPECT_EQ(k.states, changes<std::string>(drawn, [](const Drawn& d) { return d.state; }));
        std::vector<int> numbers;
        for (const Drawn& d : drawn) {
            EXPECT_EQ(k.id, d.id);
            numbers.push_back(d.current);
        }
        EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end())) << ::testing::PrintToString(numbers);
        // While paused, the scan stands still: every line from the PAUSED
        // one to the next RUNNING one shows the same number.
        const auto paused = std::find_if(drawn.begin(), drawn.end(), [](const Drawn& d) { return d.state == "PAUSED"; });
        if (paused != drawn.end()) {
            const auto resumed =
                std::find_if(paused, drawn.end(), [](const Drawn& d) { return d.state == "RUNNING"; });
            EXPECT_NE(drawn.end(), resumed) << result.out;
            for (auto d = paused; d != drawn.end() && d <= resumed; ++d) {
                EXPECT_EQ(paused->current, d->current) << "line " << (d - drawn.begin()) << " as " << d->state;
            }
        }
        if (k.id == 6) {
            // Run to its end, with the threats it found on the way.
            EXPECT_EQ(drawn.back().total, drawn.back().current);
            EXPECT_LT(0, drawn.back().total);
            EXPECT_LT(0, drawn.back().threats);
        }
        EXPECT_EQ(k.stillRuns, listed(k.id));
        if (k.stillRuns) {
            // Attached again a while after the detach, it has gone on without
            // a follower: by more than the one step that may come while the
            // detach is on its way.
            std::this_thread::sleep_until(ended + someSteps);
            const ToolResult again =
                runKeys({"--scan", std::to_string(k.id), "--attach", "--text"}, {{ofAll, nullptr, "d"}});
            EXPECT_TRUE(again.exited) << again.err;
            EXPECT_EQ(0, again.status);
            const std::vector<Drawn> later = drawnLines(again.out);
            const auto first = std::find_if(later.begin(), later.end(), [](const Drawn& d) { return d.total != 0; });
            EXPECT_NE(later.end(), first) << again.out;
            if (first != later.end()) {
                EXPECT_LT(drawn.back().current + k.filesPerStep, first->current);
            }
        }
    }
}

// Slow: waits out the 120 seconds without notifications.
class CliScanSilenceTest : public CliScanTest {};
VESK_BOTH_PROGRAMS(CliScanSilenceTest);

// The silence is counted from the last notification of any scan, and only
// more than 120 seconds of it end following: the scan is cancelled, and a
// notification that comes in meanwhile draws nothing after the deadlock's
// lines.
TEST_P(CliScanSilenceTest, SilentServiceGetsTheScanCancelled)
{
    const Styles c{true};
    const auto lateBy = std::chrono::seconds(30);
    Clock::time_point lastNotification;
    Clock::time_point deadlockShown;
    beforeAnswer("Scan.cancel", [&] { progress(5, 10, 10, 0); });
    ToolRun run = toolRun({"--scan", "5", "--attach"});
    run.timeout = std::chrono::seconds(300);
    run.steps = {
        {kHint, [&] { progress(5, 8, 10, 0); }, ""},
        {"(80%)",
         [&] {
             // Another scan's progress restarts the clock too.
             std::this_thread::sleep_for(lateBy);
             lastNotification = Clock::now();
             progress(3, 9, 10, 0);
         },
         ""},
        {"Scan deadlock detected", [&] { deadlockShown = Clock::now(); }, ""},
    };
    const ToolResult result = runTool(run);
    ASSERT_FALSE(result.timedOut);
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(0, result.status);
    EXPECT_EQ("", result.err);
    ASSERT_EQ(3u, result.stepsDone);
    // In milliseconds, counted from just before the last notification.
    EXPECT_GT(std::chrono::duration_cast<std::chrono::milliseconds>(deadlockShown - lastNotification).count(), 120000);
    const std::string line = "\rScan 005: 00000";
    EXPECT_EQ(programBanner(true) + c.underline("Attach to on-demand scan") + "\n\nScanID: 5\n\n" + kHint + line +
                  "8 of 000010 (80%) " + c.bold(c.green("RUNNING")) + " " + line + "8 of 000010 (80%) " +
                  c.bold(c.green("RUNNING")) + " " + "\n\n" + c.bold(c.red("Scan deadlock detected !!!")) + "\n" +
                  c.bold("Scan ") + "5 " + c.bold(c.red("CANCELED")) + "\n" + kFinal,
              result.out);
    EXPECT_EQ((std::vector<std::string>{"attach 5", "cancel 5"}), scanCalls());
}
