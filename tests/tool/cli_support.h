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

namespace vesk_test {

const char* const kVersion = "1.0.0-266-g3f3d366";

// ANSI sequences of the console styles.
const std::string kBold = "\033[1m";
const std::string kUnderline = "\033[4m";
const std::string kGreen = "\033[32m";
const std::string kYellow = "\033[33m";
const std::string kRed = "\033[31m";
const std::string kReset = "\033[0;39m";

// The banner with the operating system "Linux" (the fake uname's answer).
inline std::string banner(bool colour)
{
    const std::string text = std::string("\nVESK-Tool (Linux - v") + kVersion + ")\n";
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

class CliTest : public ::testing::Test {
protected:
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
        run.program = VESK_TOOL_PATH;
        run.args = args;
        run.env["PATH"] = commands.path();
        run.env["VESK_SERVER_PUBLIC_KEY"] = std::nullopt;
        run.env["VESK_CLIENT_PUBLIC_KEY"] = std::nullopt;
        run.env["VESK_CLIENT_SECRET_KEY"] = std::nullopt;
        return run;
    }

    ToolResult runToolWith(const std::vector<std::string>& args) const { return runTool(toolRun(args)); }

    // Changes the canned data while the fake serves.
    template <typename Change>
    void change(Change apply)
    {
        auto lock = agent.lock();
        apply(agent.data());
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
