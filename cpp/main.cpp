// vesk-tool: stores its command line, connects to the agent's local service,
// reads whether the product is managed, runs one command (or prints the
// usage text) and ends with 0, or with -1 after printing the error.
#include <exception>
#include <string>

#include "ArgsParse.h"
#include "CException.h"
#include "CServiceAPI.h"
#include "CommandDispatch.h"
#include "Console.h"

int main(int argc, char** argv)
{
    ArgsParse args(argc, argv);
    if (ArgsParse::hasOption("--text")) {
        plainText = true;
    }
#ifdef VESK_GEN1
    printBanner();
#endif

    int result = 0;
#ifdef VESK_GEN1
    bool ranCommand = false;
#endif
    try {
        // The facade lives for this block: on an error it is gone before the
        // handler prints.
        CServiceAPI api(true);
        const CServiceAPI::Profile profile = Velmo::ServiceAPI::DEFAULT;
        productManaged = api.getBool(profile, "product.managed");
        if (argc > 1) {
            result = runCommand(&api);
#ifdef VESK_GEN1
            ranCommand = true;
#endif
        } else {
            printUsage(&api);
        }
    }
#ifndef VESK_GEN1
    catch (CException&) {
        printLine("EXCEPTION!");
        return -1;
    }
#endif
    catch (std::string& error) {
        printLine(error.empty() ? std::string("Unknown error (empty) !!!") : error);
        return -1;
    }
#ifndef VESK_GEN1
    catch (std::exception& error) {
        printLine(error.what());
        return -1;
    }
#endif
    catch (const char* error) {
        printLine(error != nullptr ? std::string(error) : std::string());
        return -1;
    }
    catch (...) {
        printLine("Unhandled exception");
        return -1;
    }

#ifdef VESK_GEN1
    if (ranCommand) {
        printLine("\n");
    }
#else
    if (!ArgsParse::hasOption("--json")) {
        printLine("\n");
    }
#endif
    return result;
}
