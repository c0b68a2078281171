// vesk-tool: stores its command line, connects to the agent's local service,
// reads whether the product is managed, runs one command (or prints the
// usage text) and ends with 0, or with -1 after printing the error.
#include <cerrno>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>

#include "ArgsParse.h"
#include "CException.h"
#include "CServiceAPI.h"
#include "CommandDispatch.h"
#include "Console.h"
#include "Generation.h"
#include "UsageText.h"

namespace {

int runProgram(int argc, char** argv)
{
    ArgsParse args(argc, argv);
    if (ArgsParse::hasOption("--text")) {
        plainText = true;
    }
    // The first generation opens every run with the banner, before it
    // connects; the current one leaves it to the dispatch.
    if constexpr (kFirstGeneration) {
        printBanner();
    }

    int result = 0;
    try {
        // The facade lives for this block: on an error it is gone before the
        // handler prints.
        CServiceAPI api(true);
        const CServiceAPI::Profile profile = Velmo::ServiceAPI::DEFAULT;
        productManaged = api.getBool(profile, "product.managed");
        if (argc > 1) {
            result = runCommand(&api);
        } else {
            printUsage(&api);
        }
    }
    // The first generation raises no CException, and has no handler for the
    // standard exceptions: they end in "Unhandled exception" there.
    catch (CException&) {
        printLine("EXCEPTION!");
        return -1;
    }
    catch (std::string& error) {
        printLine(error.empty() ? std::string("Unknown error (empty) !!!") : terminalSafe(error));
        return -1;
    }
    catch (std::exception& error) {
        printLine(kFirstGeneration ? std::string("Unhandled exception") : terminalSafe(error.what()));
        return -1;
    }
    catch (const char* error) {
        printLine(error != nullptr ? terminalSafe(error) : std::string());
        return -1;
    }
    catch (...) {
        printLine("Unhandled exception");
        return -1;
    }

    // One empty line after the output: in the first generation after every
    // command (not after the usage text), in the current one unless "--json"
    // is given.
    const bool finalLine = kFirstGeneration ? argc > 1 : !ArgsParse::hasOption("--json");
    if (finalLine) {
        printLine("\n");
    }
    return result;
}

// Output that could not be written fails the run, with one line on standard
// error; a reader that went away before the end (a closed pipe) is no
// failure of the tool's.
int checkOutput(int result)
{
    const int error = outputWriteError();
    if (error == 0 || error == EPIPE) {
        return result;
    }
    std::cerr << "Error writing to standard output: " << std::strerror(error) << std::endl;
    return -1;
}

}  // namespace

int main(int argc, char** argv)
{
    return checkOutput(runProgram(argc, argv));
}
