// The facade's connection: waiting for the service, time-out, identity, key
// settings, and what is left running afterwards.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <memory>

#include "CException.h"
#include "CServiceAPI.h"
#include "ClientTestSupport.h"
#include "CurveKeys.h"
#include "FakeAgentService.h"
#include "SelfProcess.h"

using namespace Velmo::ServiceAPI;
using namespace vesk_test;

namespace {

class KeyEnvironment {
public:
    KeyEnvironment(const char* variable, const char* value) : variable(variable) { setenv(variable, value, 1); }
    ~KeyEnvironment() { unsetenv(variable); }
    const char* variable;
};

template <typename F>
std::string facadeFailure(F f)
{
    try {
        f();
    } catch (const CApiException& e) {
        EXPECT_EQ(e.context, "");
        return e.message;
    }
    return "(nothing thrown)";
}

}  // namespace

TEST(FacadeConnection, ConnectsToTheServiceUnderTheProcessIdentity)
{
    FakeAgentService fake;
    std::string error;
    ASSERT_TRUE(fake.start(&error)) << error;
    CServiceAPI api(true);
    ASSERT_NE(api.getClient(), nullptr);
    EXPECT_EQ(api.getClient()->connectionState(), ClientContext::CONNECTED);
    ASSERT_TRUE(fake.waitForPeer(std::chrono::seconds(5)));
    EXPECT_EQ(fake.received().front().identity, "vesk-client-api-" + std::to_string(getpid()));
    EXPECT_EQ(CServiceAPI::clientIdentity(), "vesk-client-api-" + std::to_string(getpid()));
    api.disconnect();
    EXPECT_EQ(api.getClient(), nullptr);
    api.disconnect();  // a second time does nothing
}

TEST(FacadeConnection, AnInvalidKeySettingFailsAtOnceWithoutPlainMode)
{
    KeyEnvironment key(VESK_CLIENT_SECRET_KEY_VAR, "not-a-key");
    ::testing::internal::CaptureStderr();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(facadeFailure([] { CServiceAPI api(true); }), "Create service connection error");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_NE(err.find("VESK_CLIENT_SECRET_KEY"), std::string::npos) << err;
    EXPECT_EQ(err.find("not-a-key"), std::string::npos) << err;
}

// Only a whole key pair of the client's own replaces the built-in one: a
// public key that does not belong to the secret key fails at once, naming
// both variables and neither value.
TEST(FacadeConnection, ClientKeysFromTwoPairsFailAtOnce)
{
    struct Case {
        const char* name;
        const char* publicKey;  // null: not set
        const char* secretKey;
    };
    const Case cases[] = {
        {"secret key alone", nullptr, OTHER_SECRET_KEY},
        {"public key alone", OTHER_PUBLIC_KEY, nullptr},
        {"keys of two pairs", FAKE_SERVER_PUBLIC_KEY, OTHER_SECRET_KEY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<KeyEnvironment> publicKey, secretKey;
        if (c.publicKey != nullptr) {
            publicKey.reset(new KeyEnvironment(VESK_CLIENT_PUBLIC_KEY_VAR, c.publicKey));
        }
        if (c.secretKey != nullptr) {
            secretKey.reset(new KeyEnvironment(VESK_CLIENT_SECRET_KEY_VAR, c.secretKey));
        }
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(facadeFailure([] { CServiceAPI api(true); }), "Create service connection error");
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("VESK_CLIENT_PUBLIC_KEY"), std::string::npos) << err;
        EXPECT_NE(err.find("VESK_CLIENT_SECRET_KEY"), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        for (const char* value : {OTHER_SECRET_KEY, OTHER_PUBLIC_KEY, FAKE_SERVER_PUBLIC_KEY}) {
            EXPECT_EQ(err.find(value), std::string::npos) << "a key value was printed";
        }
    }
}

TEST(FacadeConnection, AClientKeyPairOfItsOwnConnects)
{
    ASSERT_TRUE(isKeyPair(OTHER_PUBLIC_KEY, OTHER_SECRET_KEY));
    FakeAgentService fake;
    ASSERT_TRUE(fake.start());
    KeyEnvironment publicKey(VESK_CLIENT_PUBLIC_KEY_VAR, OTHER_PUBLIC_KEY);
    KeyEnvironment secretKey(VESK_CLIENT_SECRET_KEY_VAR, OTHER_SECRET_KEY);
    ::testing::internal::CaptureStderr();
    CServiceAPI api(true);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(api.getClient()->connectionState(), ClientContext::CONNECTED);
}

// The service refuses the client's handshake: the facade gives up after
// about 10.1 s and leaves nothing of the client library running. Run in a
// process of its own, so that the thread count means something.
TEST(FacadeConnection, DISABLED_WrongServerKeyTimesOutLeavingNothingRunning)
{
    FakeAgentService fake;
    ASSERT_TRUE(fake.start());
    const int threadsBefore = threadCount();
    KeyEnvironment key(VESK_SERVER_PUBLIC_KEY_VAR, OTHER_PUBLIC_KEY);
    const auto started = std::chrono::steady_clock::now();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(facadeFailure([] { CServiceAPI api(true); }), "Connection timeout");
    const std::string err = ::testing::internal::GetCapturedStderr();
    const auto elapsed = std::chrono::steady_clock::now() - started;
    // One line says why; it names the settings and shows no key.
    EXPECT_NE(err.find("refused"), std::string::npos) << err;
    EXPECT_NE(err.find("VESK_SERVER_PUBLIC_KEY"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(err.find(OTHER_PUBLIC_KEY), std::string::npos) << err;
    EXPECT_GE(elapsed, std::chrono::seconds(10));
    EXPECT_LT(elapsed, std::chrono::seconds(30));
    EXPECT_TRUE(fake.received().empty());

    // Only ZeroMQ's own context threads may remain; shutting it down ends
    // them, and it finds no socket left open.
    LogCapture log;
    zsys_shutdown();
    EXPECT_FALSE(log.contains("dangling")) << log.text();
    EXPECT_EQ(threadCount(), threadsBefore);
}

TEST(FacadeConnection, WrongServerKeyTimesOut)
{
    // Twice the 30 seconds that the test allows the facade: one that never
    // gives up fails here instead of holding the test run.
    const int status =
        runInFreshProcess("FacadeConnection.DISABLED_WrongServerKeyTimesOutLeavingNothingRunning", 60);
    ASSERT_TRUE(WIFEXITED(status)) << "the process hung and was killed, or crashed";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
