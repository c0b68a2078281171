// The fake agent service on loopback with the canned data set, for the
// benchmarks that run the tool itself. The key variables are cleared first,
// so that the tool uses its built-in keys, which the fake knows.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "CannedAgent.h"
#include "FakeAgentService.h"

namespace bench {

struct CannedService {
    vesk_test::CannedAgent agent;
    vesk_test::FakeAgentService fake;

    // Serving once it returns true; says why on standard error otherwise.
    bool start()
    {
        for (const char* variable : {"VESK_SERVER_PUBLIC_KEY", "VESK_CLIENT_PUBLIC_KEY", "VESK_CLIENT_SECRET_KEY"}) {
            unsetenv(variable);
        }
        agent.install(fake);
        std::string error;
        if (!fake.start(&error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return false;
        }
        return true;
    }
};

}  // namespace bench
