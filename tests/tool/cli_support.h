// What the tests of the vesk-tool program share: the fake agent service with
// the canned data, a fake "uname" first on PATH, and a runner for the real
// binary.
#pragma once

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "CannedAgent.h"
#include "FakeAgentService.h"
#include "FakeCommands.h"
#include "ToolRunner.h"
#include "service_api.pb.h"

#ifndef VESK_TOOL_PATH
#error "VESK_TOOL_PATH must name the vesk-tool binary"
#endif
#ifndef VESK_TOOL_GEN1_PATH
#error "VESK_TOOL_GEN1_PATH must name the vesk-tool-gen1 binary"
#endif

namespace vesk_test {

// One of the two programs the command-line tests run.
struct ToolProgram {
    const char* name;  // test-name suffix
    const char* path;
    bool firstGeneration;
    const char* version;
};

const ToolProgram kCurrentProgram = {"Current", VESK_TOOL_PATH, false, "1.0.0-266-g3f3d366"};
const ToolProgram kFirstProgram = {"FirstGeneration", VESK_TOOL_GEN1_PATH, true, "1.0.0-26-g4a7fe5a"};

// The program's file name, as it is installed: "vesk-tool", "vesk-tool-gen1".
inline std::string commandName(const ToolProgram& program)
{
    const std::string path = program.path;
    return path.substr(path.rfind('/') + 1);
}

inline void PrintTo(const ToolProgram& program, std::ostream* os)
{
    *os << program.name;
}

inline std::string programName(const ::testing::TestParamInfo<ToolProgram>& info)
{
    return info.param.name;
}

const char* const kVersion = kCurrentProgram.version;

// ANSI sequences of the console styles.
const std::string kBold = "\033[1m";
const std::string kUnderline = "\033[4m";
const std::string kGreen = "\033[32m";
const std::string kYellow = "\033[33m";
const std::string kRed = "\033[31m";
const std::string kReset = "\033[0;39m";

// The banner with the operating system "Linux" (the fake uname's answer).
inline std::string banner(bool colour, const char* version = kVersion)
{
    const std::string text = std::string("\nVESK-Tool (Linux - v") + version + ")\n";
    return colour ? kBold + text + kReset + "\n" : text + "\n";
}

// The final empty line of a run without "--json".
const std::string kFinal = "\n\n";

// Styles as the tool writes them, colour on or off.
struct Styles {
    bool colour;
    std::string wrap(const std::string& open, const std::string& text) const
    {
        return colour ? open + text + kReset : text;
    }
    std::string bold(const std::string& t) const { return wrap(kBold, t); }
    std::string underline(const std::string& t) const { return wrap(kUnderline, t); }
    std::string green(const std::string& t) const { return wrap(kGreen, t); }
    std::string yellow(const std::string& t) const { return wrap(kYellow, t); }
    std::string red(const std::string& t) const { return wrap(kRed, t); }
};

// The lines of a text, each without its line end.
inline std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::string::size_type start = 0;
    while (start < text.size()) {
        std::string::size_type end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        result.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

// Pushes a scan's progress, or its new state, to the fake's most recent
// peer, as the agent's service does while a scan runs.
inline void pushScanProgress(FakeAgentService& fake, int32_t id, int32_t current, int32_t total, int32_t treats)
{
    Velmo::ServiceAPI::NtfScanProgress n;
    n.set_scanid(id);
    n.set_progress(current);
    n.set_total(total);
    n.set_treats(treats);
    fake.pushNotification("Velmo.ServiceAPI.NtfScanProgress", n.SerializeAsString());
}

inline void pushScanState(FakeAgentService& fake, int32_t id, Velmo::ServiceAPI::ScanState state)
{
    Velmo::ServiceAPI::NtfScanStateChanged n;
    n.set_scanid(id);
    n.set_scanstate(state);
    fake.pushNotification("Velmo.ServiceAPI.NtfScanStateChanged", n.SerializeAsString());
}

// A test of the program's command line, run against both programs (suites
// instantiated with VESK_BOTH_PROGRAMS) or one of them (VESK_CURRENT_PROGRAM,
// VESK_FIRST_PROGRAM). Tests run through toolRun/runToolWith reach the
// program of their parameter.
class CliTest : public ::testing::TestWithParam<ToolProgram> {
protected:
    const ToolProgram& program() const { return GetParam(); }
    bool gen1() const { return GetParam().firstGeneration; }
    // The banner of the program under test.
    std::string programBanner(bool colour) const { return banner(colour, GetParam().version); }
    // The one text of the two that belongs to the program under test.
    std::string either(const std::string& current, const std::string& first) const
    {
        return gen1() ? first : current;
    }

    void SetUp() override
    {
        commands.addPrinting("uname", "Linux\n");
        agent.install(fake);
        startFake();
    }

    void startFake()
    {
        // Another test run may still hold the port for a moment.
        std::string error;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!fake.start(&error) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        ASSERT_TRUE(fake.running()) << error;
    }

    ToolRun toolRun(const std::vector<std::string>& args) const
    {
        ToolRun run;
        run.program = GetParam().path;
        run.args = args;
        run.env["PATH"] = commands.path();
        run.env["VESK_SERVER_PUBLIC_KEY"] = std::nullopt;
        run.env["VESK_CLIENT_PUBLIC_KEY"] = std::nullopt;
        run.env["VESK_CLIENT_SECRET_KEY"] = std::nullopt;
        return run;
    }

    ToolResult runToolWith(const std::vector<std::string>& args) const { return runTool(toolRun(args)); }

    // Runs with args, and with "--text" after them when colour is off.
    ToolResult runInMode(std::vector<std::string> args, bool colour) const
    {
        if (!colour) {
            args.push_back("--text");
        }
        return runToolWith(args);
    }

    // Changes the canned data while the fake serves.
    template <typename Change>
    void change(Change apply)
    {
        auto lock = agent.lock();
        apply(agent.data());
    }

    // The argument messages of the (service, operation) requests the service
    // received, in order.
    template <typename Message>
    std::vector<Message> requests(const std::string& service, const std::string& operation) const
    {
        std::vector<Message> result;
        for (const ReceivedMessage& m : fake.calls(service, operation)) {
            Message message;
            EXPECT_TRUE(message.ParsePartialFromString(m.envelope.data())) << service << "." << operation;
            result.push_back(message);
        }
        return result;
    }

    // The keys of the getBool requests the service received, in order.
    std::vector<std::string> boolReads() const
    {
        std::vector<std::string> keys;
        for (const ReceivedMessage& m : fake.calls("Configuration", "getBool")) {
            Velmo::ServiceAPI::MsgArgsOptionKey key;
            key.ParseFromString(m.envelope.data());
            keys.push_back(key.key());
        }
        return keys;
    }

    // The setBool requests the service received, in order.
    std::vector<Velmo::ServiceAPI::MsgArgsOptionBool> boolWrites() const
    {
        std::vector<Velmo::ServiceAPI::MsgArgsOptionBool> writes;
        for (const ReceivedMessage& m : fake.calls("Configuration", "setBool")) {
            Velmo::ServiceAPI::MsgArgsOptionBool value;
            value.ParseFromString(m.envelope.data());
            writes.push_back(value);
        }
        return writes;
    }

    FakeCommands commands;
    CannedAgent agent;
    FakeAgentService fake;
};

}  // namespace vesk_test

// Instantiates the TEST_P tests of a CliTest fixture for both programs, or
// for one of them.
#define VESK_BOTH_PROGRAMS(fixture)                                                                           \
    INSTANTIATE_TEST_SUITE_P(Programs, fixture,                                                               \
                             ::testing::Values(vesk_test::kCurrentProgram, vesk_test::kFirstProgram),         \
                             vesk_test::programName)
#define VESK_CURRENT_PROGRAM(fixture) \
    INSTANTIATE_TEST_SUITE_P(Programs, fixture, ::testing::Values(vesk_test::kCurrentProgram), vesk_test::programName)
#define VESK_FIRST_PROGRAM(fixture) \
    INSTANTIATE_TEST_SUITE_P(Programs, fixture, ::testing::Values(vesk_test::kFirstProgram), vesk_test::programName)
