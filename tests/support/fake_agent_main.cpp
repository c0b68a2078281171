// fake-agent [--plain]: the fake agent service as a program of its own,
// answering from the canned data set on 127.0.0.1:4575 (CURVE, with the key
// pair whose public key is built into vesk-tool), its scans running by
// themselves, until it receives SIGINT or SIGTERM.
// With --plain it serves without CURVE, as a service that the tool's key
// exchange cannot reach.
//
// Prints "fake-agent: listening on <endpoint>" once it serves.
#include <csignal>
#include <iostream>
#include <string>

#include <pthread.h>

#include "CannedAgent.h"
#include "FakeAgentService.h"

int main(int argc, char** argv)
{
    const bool plain = argc == 2 && std::string(argv[1]) == "--plain";
    if (argc > 2 || (argc == 2 && !plain)) {
        std::cerr << "usage: fake-agent [--plain]" << std::endl;
        return 2;
    }
    vesk_test::FakeAgentService::Options options;
    options.curve = !plain;

    // The signals are taken by sigwait below; the service's threads inherit
    // the blocked mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    vesk_test::CannedAgent agent;
    vesk_test::FakeAgentService fake(options);
    agent.install(fake);
    agent.runScans(fake);
    std::string error;
    if (!fake.start(&error)) {
        std::cerr << "fake-agent: " << error << std::endl;
        return 1;
    }
    std::cout << "fake-agent: listening on " << options.endpoint << std::endl;

    int received = 0;
    sigwait(&signals, &received);
    fake.stop();
    return 0;
}
