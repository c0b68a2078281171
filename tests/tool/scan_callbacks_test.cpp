// The scan client's notification callbacks, called as the client library's
// worker calls them, at the moments that a run of the program cannot pin
// down: once following has ended, its last line stays the last; while a
// start waits for its answer, the scans reported on longest ago make room
// for the newest. One facade per TEST (one client per process; each TEST
// runs in a process of its own under CTest).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CScan.h"
#include "CServiceAPI.h"
#include "Console.h"
#include "FacadeTestSupport.h"

using namespace Velmo::ServiceAPI;
using vesk_test::Answer;
using vesk_test::FacadeSession;

namespace {

NtfScanProgress progressOf(int32_t id, int32_t current, int32_t total)
{
    NtfScanProgress n;
    n.set_scanid(id);
    n.set_progress(current);
    n.set_total(total);
    n.set_treats(0);
    return n;
}

NtfScanStateChanged stateOf(int32_t id, ScanState state)
{
    NtfScanStateChanged n;
    n.set_scanid(id);
    n.set_scanstate(state);
    return n;
}

// What the scan's callbacks print for a progress and a state notification.
std::string drawnBy(CScan& scan, const NtfScanProgress& progress, const NtfScanStateChanged& state)
{
    ::testing::internal::CaptureStdout();
    scan.onScanProgress(progress, "");
    scan.onScanStateChanged(state, "");
    return ::testing::internal::GetCapturedStdout();
}

// Connects the session to a fake that answers a start with scan 5 and
// takes its detach; the progress line is plain text.
::testing::AssertionResult startsScan5(FacadeSession& session)
{
    MsgArgsScanId started;
    started.set_scanid(5);
    session.fake().script("Notification", "setNtfFilter", Answer::result(MsgArgsNone()));
    session.fake().script("Scan", "start", Answer::result(started));
    session.fake().script("Scan", "detach", Answer::result(MsgArgsNone()));
    plainText = true;
    return session.start();
}

}  // namespace

// A scan client whose scan 5 has been started and left running, and is
// followed: its notifications draw the progress line.
class ScanCallbacks : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(startsScan5(session));
        scan.reset(new CScan(&session.api(), nullptr));
        ::testing::internal::CaptureStdout();
        scan->start("/srv", true);
        scan->beginFollowing();
        ::testing::internal::GetCapturedStdout();
    }
    FacadeSession session;
    std::unique_ptr<CScan> scan;  // gone before the session
};

TEST_F(ScanCallbacks, NothingIsDrawnAfterTheDetach)
{
    // Until following ends, each notification redraws the line (no state
    // has come before the first).
    const std::string line = "\rScan 005: 000010 of 000020 (50%) ";
    EXPECT_EQ(line + std::string(25, ' ') + "ERROR " + line + std::string(23, ' ') + "RUNNING ",
              drawnBy(*scan, progressOf(5, 10, 20), stateOf(5, RUNNING)));

    // "d" ends following and draws the DETACHED line; notifications that
    // come in while it ends draw nothing after it.
    ::testing::internal::CaptureStdout();
    scan->detachFollowed();
    EXPECT_EQ("\rScan 005: 000010 of 000020 (50%) " + std::string(22, ' ') + "DETACHED \n\n",
              ::testing::internal::GetCapturedStdout());
    EXPECT_EQ("", drawnBy(*scan, progressOf(5, 15, 20), stateOf(5, COMPLETED)));
}

TEST_F(ScanCallbacks, NothingIsDrawnAfterTheScansEnd)
{
    const size_t detachesBefore = session.fake().calls("Scan", "detach").size();
    // The end of the scan draws the last line, with its two line ends.
    const std::string line = "\rScan 005: 000020 of 000020 (100%) ";
    EXPECT_EQ(line + std::string(25, ' ') + "ERROR " + line + std::string(21, ' ') + "COMPLETED \n\n",
              drawnBy(*scan, progressOf(5, 20, 20), stateOf(5, COMPLETED)));
    EXPECT_EQ("", drawnBy(*scan, progressOf(5, 20, 20), stateOf(5, CANCELED)));

    // Nor does "d" read after the end (between the follow loop's look at
    // it and the key): the detach goes out, and draws nothing.
    ::testing::internal::CaptureStdout();
    scan->detachFollowed();
    EXPECT_EQ("", ::testing::internal::GetCapturedStdout());
    EXPECT_EQ(1u, session.fake().calls("Scan", "detach").size() - detachesBefore);
}

// While a start waits for its answer, the notifications of at most
// MAX_EARLY_SCANS scans are kept; at the bound, what is kept of the scan
// reported on longest ago makes room. The new scan's own notifications,
// the last to come, are never the ones dropped, nor those of a scan that
// keeps reporting.
TEST(ScanCallbacksBeforeTheAnswer, TheScansReportedOnLongestAgoMakeRoom)
{
    FacadeSession session;
    ASSERT_TRUE(startsScan5(session));

    const int32_t kept = static_cast<int32_t>(CScan::MAX_EARLY_SCANS);
    // Reports of as many other scans, from id 1000 on.
    const auto others = [](CScan& scan, int32_t first, int32_t count) {
        for (int32_t id = first; id < first + count; ++id) {
            scan.onScanProgress(progressOf(id, 1, 2), "");
        }
    };
    struct Case {
        const char* name;
        std::function<void(CScan&)> before;  // the notifications before the answer
        std::string line;                    // what beginFollowing draws of scan 5
    };
    const std::vector<Case> cases = {
        {"the new scan's end after twice as many other scans as are kept",
         [&](CScan& scan) {
             others(scan, 1000, 2 * kept);
             scan.onScanProgress(progressOf(5, 7, 7), "");
             scan.onScanStateChanged(stateOf(5, COMPLETED), "");
         },
         "\rScan 005: 000007 of 000007 (100%) " + std::string(21, ' ') + "COMPLETED \n\n"},
        {"the new scan reported again amid other scans, more of them in all than are kept",
         [&](CScan& scan) {
             scan.onScanProgress(progressOf(5, 3, 7), "");
             others(scan, 1000, kept - 1);
             scan.onScanStateChanged(stateOf(5, RUNNING), "");
             others(scan, 1000 + kept, kept - 1);
         },
         "\rScan 005: 000003 of 000007 (43%) " + std::string(23, ' ') + "RUNNING "},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CScan scan(&session.api(), nullptr);
        k.before(scan);
        ::testing::internal::CaptureStdout();
        scan.start("/srv", true);
        scan.beginFollowing();
        EXPECT_EQ("Start on-demand scan\n\nNew scanID: 5\n\n"
                  "  (built-in commands 'p' PAUSE/RESUME, 'c' CANCEL,  'd' DETACH)\n\n" +
                      k.line,
                  ::testing::internal::GetCapturedStdout());
    }
}
