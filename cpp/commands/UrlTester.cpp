/*
 * Checks URL interception. It confirms that the firewall redirect rules are set and squid is
 * running, fetches test pages through HttpClient, and counts a test as passed when the returned
 * page contains the block-page pattern. The two protection flags are read once, in the
 * constructor, and they decide which tests run and how a failure is graded. squidPids is filled by
 * isSquidRunning, which both checkPrerequisites and printSquidStatus call. printStatus prints the
 * whole block, and StatusReport calls the same parts in its own order.
 */
#include "UrlTester.h"


#include <Poco/URI.h>

#include "CServiceAPI.h"
#include "Console.h"
#include "Generation.h"
#include "SystemHelpers.h"

namespace {

const CServiceAPI::Profile kProfile = Velmo::ServiceAPI::DEFAULT;

// Written before the result of a test, after the label.
const char* const kResultSeparator = ": \t    ";

const char* onOff(bool on)
{
    return on ? "ON" : "OFF";
}

}  // namespace

// The test URLs and the pattern are fixed at construction. The pattern is "//" followed by the
// block-page host, so it matches that host inside any absolute link of the returned page.
UrlTester::UrlTester(CServiceAPI* api)
    : HttpClient(true), malwareEnabled(false), filteringEnabled(false),
      malwareUrl(std::string("http://") + kUrlTestSite + "/42__Malware.htm"),
      phishingUrl(std::string("http://") + kUrlTestSite + "/31__Phishing_and_Fraud.htm"),
      blockPattern(std::string("//") + kBlockPageHost)
{
    malwareEnabled = api->getBool(kProfile, "protection.url.malware.enable");
    filteringEnabled = api->getBool(kProfile, "protection.url.filtering.enable");
}

bool UrlTester::hasFirewallRules()
{
    // On macOS the pf NAT rules are searched for either of two names; elsewhere the iptables nat
    // OUTPUT chain is searched for a SquidProxy rule. Any matching output line counts as rules
    // being set.
    const std::string command = isOSX() ? "pfctl -s nat 2>/dev/null | grep -E \"(velmo_firewall|ork_firewall)\""
                                        : "iptables -t nat -L OUTPUT -v | grep SquidProxy";
    return !runCmd(command).empty();
}

bool UrlTester::isSquidRunning()
{
    // squidPids is stored as a side effect, so printSquidStatus can show the ids it found.
    squidPids = getProcessPid("squid");
    return !squidPids.empty();
}

bool UrlTester::checkPrerequisites()
{
    // The && short-circuits: without firewall rules, squid is not looked up and squidPids keeps
    // its earlier value.
    return hasFirewallRules() && isSquidRunning();
}

void UrlTester::printProtectionSettings()
{
    printLine("    Malware && Phishing URL:         " +
              (malwareEnabled ? bold(green("ENABLED")) : bold(red("DISABLED"))));
    printLine("    URL Filtering:                   " +
              (filteringEnabled ? bold(green("ENABLED")) : bold(red("DISABLED"))));
    printLine("");
}

void UrlTester::printFirewallStatus()
{
    printLine("    Firewall rules:         " +
              (hasFirewallRules() ? bold(green("OK")) : bold(red("ERROR (firewall rules not set)"))));
}

void UrlTester::printSquidStatus(const std::string& pids, bool indent)
{
    std::string shown = pids;
    // An empty argument means no ids were supplied, so squid is looked up here. ERROR is shown
    // only when that lookup finds nothing as well.
    if (shown.empty()) {
        isSquidRunning();
        shown = squidPids;
    }
    // The first generation never indents this line.
    const bool indented = indent && !kFirstGeneration;
    printLine(std::string(indented ? "    " : "") + "Squid daemon:               " + processState(shown));
    printLine("");
}

void UrlTester::testUrl(const std::string& address, const std::string& label, const std::string& pattern)
{
    // Without firewall rules or squid, no request is sent, and printTestResult grades the test as
    // not filtered.
    if (!checkPrerequisites()) {
        printTestResult(label);
        return;
    }
    printText("    (Testing url, wait...)", true);

    // What came back is judged whether or not the request succeeded: a page
    // cut short by one of the fetch's limits by the part that arrived, a
    // page that could not be fetched at all as an empty one.
    std::string body;
    fetch(address, false, &body, &UrlTester::writeCallback);

    // An empty pattern would be found in any text, the empty one of a page
    // that could not be fetched too: it marks nothing, and is never found.
    Parameters parameters;
    // rfind takes the last occurrence of the pattern. The query text then runs from there to the
    // end of the first occurrence of the tested address after it. For example, a pattern at 100
    // and a 40-character address at 180 give substr(100, 120).
    const std::string::size_type patternAt = pattern.empty() ? std::string::npos : body.rfind(pattern);
    const bool found = patternAt != std::string::npos;
    if (found) {
        const std::string::size_type addressAt = body.find(address, patternAt);
        // When the address does not follow the pattern, found stays true but parameters stay
        // empty, so every detail line prints its warning.
        if (addressAt != std::string::npos) {
            parameters = parseQueryParameters(body.substr(patternAt, addressAt + address.size() - patternAt));
        }
    }

    // 34 blanks cover the four-blank indent plus "(Testing url, wait...)". The result that follows
    // starts with "\r" and writes over the same row.
    printText("\r" + std::string(34, ' '), true);
    printFilteredResult(found, label, parameters);
}

void UrlTester::testMalwareUrl()
{
    if (malwareEnabled) {
        testUrl(malwareUrl, "Malware URL", blockPattern);
    } else {
        printTestResult("<URL Malware and Phishing protection not activated>");
    }
}

void UrlTester::testPhishingUrl()
{
    // The phishing test is also gated by the malware flag; no separate phishing option is read.
    if (malwareEnabled) {
        testUrl(phishingUrl, "Phishing URL", blockPattern);
    } else {
        printTestResult("<URL Malware and Phishing protection not activated>");
    }
}

void UrlTester::testGenericUrl(const std::string& address, const std::string& pattern)
{
    // The test still runs after the warning.
    if (!malwareEnabled || !filteringEnabled) {
        printLine(std::string("    <WARNING: some URL protection is not activated (Malware: ") + onOff(malwareEnabled) +
                  ", url filtering: " + onOff(filteringEnabled) + ")");
    }
    testUrl(address, "Generic URL", pattern);
}

void UrlTester::printStatus(bool flag)
{
    // flag both underlines the heading and, passed on to printSquidStatus, indents the squid line.
    printLine(flag ? underline("URL interception status:") : std::string("URL interception status:"));
    printLine("");
    // The first generation's block has no settings lines.
    if constexpr (!kFirstGeneration) {
        printProtectionSettings();
    }
    printSquidStatus("", flag);
    printFirewallStatus();
    testMalwareUrl();
    testPhishingUrl();
}

std::string UrlTester::processState(const std::string& pids)
{
    // The ids are what ps printed: shown as text, never as terminal controls.
    return pids.empty() ? bold(red("ERROR")) : bold(green("running (" + terminalSafe(pids) + ")"));
}

UrlTester::Parameters UrlTester::parseQueryParameters(const std::string& text)
{
    Parameters parameters;
    // Poco::URI throws Poco::SyntaxException on text it rejects, and nothing on this path catches
    // it.
    const Poco::URI uri(text);
    for (const auto& parameter : uri.getQueryParameters()) {
        parameters.insert(parameter);
    }
    return parameters;
}

void UrlTester::printTestResult(const std::string& label)
{
    printText("    " + label + kResultSeparator);
    std::string result;
    // The first generation always reports ERROR. Otherwise ERROR is reported only when both flags
    // are on, and WARNING when either is off.
    if (kFirstGeneration) {
        result = "ERROR (URL not filtered)";
    } else {
        result = malwareEnabled && filteringEnabled ? "ERROR (Url not filtered)" : "WARNING (Url not filtered)";
    }
    printLine(bold(red(result)));
    printLine("");
}

void UrlTester::printFilteredResult(bool found, const std::string& label, const Parameters& parameters)
{
    // The leading "\r" returns to the start of the row blanked by testUrl.
    printText("\r    " + label + kResultSeparator);
    if (!found) {
        printLine(bold(red("ERROR (URL not filtered)")));
        return;
    }
    printLine(bold(green("OK")));

    struct Line {
        const char* name;
        const char* prefix;
        const char* warning;
    };
    static const Line kLines[] = {
        {"cat", "     - Category: ", "    WARNING: url not classified (check the protection status)"},
        {"lang", "     - Language: ", "    WARNING: language not set (report to support)"},
        {"prod", "     - Product:  ", "    WARNING: product not set (impossible error, report to support)"},
    };
    for (const Line& line : kLines) {
        const auto it = parameters.find(line.name);
        // Each of the three parameters is checked on its own: a missing or empty one prints its
        // red warning, and the others still print their values.
        if (it == parameters.end() || it->second.empty()) {
            printLine(red(line.warning));
        } else {
            // The values come from a page of the network: shown, but never
            // as terminal controls.
            printLine(line.prefix + terminalSafe(it->second));
        }
    }
    printLine("");
}

size_t UrlTester::writeCallback(char* bytes, size_t size, size_t count, void* data)
{
    // testUrl passes this callback to fetch together with &body.
    return HttpClient::writeToString(bytes, size, count, data);
}
