// The scan client's notification callbacks, called as the client library's
// worker calls them, at the moments that a run of the program cannot pin
// down: once following has ended, its last line stays the last. One facade
// per TEST (one client per process; each TEST runs in a process of its own
// under CTest).
#include <memory>
#include <string>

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

}  // namespace

// A scan client whose scan 5 has been started and left running, and is
// followed: its notifications draw the progress line.
class ScanCallbacks : public ::testing::Test {
protected:
    void SetUp() override
    {
        MsgArgsScanId started;
        started.set_scanid(5);
        session.fake().script("Notification", "setNtfFilter", Answer::result(MsgArgsNone()));
        session.fake().script("Scan", "start", Answer::result(started));
        session.fake().script("Scan", "detach", Answer::result(MsgArgsNone()));
        ASSERT_TRUE(session.start());
        plainText = true;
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
