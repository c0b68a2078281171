// URL-protection tests: whether the firewall redirects web traffic to the
// agent's Squid proxy, whether the proxy runs, and whether known test pages
// come back as the block page with their classification.
#pragma once

#include <cstddef>
#include <map>
#include <string>

#include "HttpClient.h"

class CServiceAPI;

// The outside site that serves the malware and phishing test pages.
inline constexpr char kUrlTestSite[] = "urltest.velmo.example";
// The host of the page the proxy answers a blocked address with.
inline constexpr char kBlockPageHost[] = "blockpage.velmo.example";

class UrlTester : public HttpClient {
public:
    typedef std::map<std::string, std::string> Parameters;

    // Makes libcurl ready and reads the malware and filtering flags.
    explicit UrlTester(CServiceAPI* api);

    bool hasFirewallRules();
    // Looks squid up and keeps its ids; true when it runs.
    bool isSquidRunning();
    // The firewall rules and, only when they are there, squid.
    bool checkPrerequisites();

    void printProtectionSettings();
    void printFirewallStatus();
    // pids empty: squid is looked up now.
    void printSquidStatus(const std::string& pids, bool indent);

    void testUrl(const std::string& address, const std::string& label, const std::string& pattern);
    void testMalwareUrl();
    void testPhishingUrl();
    void testGenericUrl(const std::string& address, const std::string& pattern);
    // The "URL interception status:" block; flag: title underlined, squid
    // line indented.
    void printStatus(bool flag);

    // The decoded query parameters of an address (a reference like
    // "//host/path?query" will do); the first of a name wins. Throws what
    // the URI parser throws for a text it rejects.
    static Parameters parseQueryParameters(const std::string& text);

    // The state of a process on its line of a report: bold green
    // "running (<ids>)", or bold red "ERROR" when pids is empty.
    static std::string processState(const std::string& pids);

    // The line of a test that was not run.
    void printTestResult(const std::string& label);
    // The lines of a test whose page was fetched.
    void printFilteredResult(bool found, const std::string& label, const Parameters& parameters);

    static size_t writeCallback(char* bytes, size_t size, size_t count, void* data);

    const std::string& malwareTestAddress() const { return malwareUrl; }
    const std::string& blockPagePattern() const { return blockPattern; }

private:
    bool malwareEnabled;
    bool filteringEnabled;
    std::string squidPids;
    std::string malwareUrl;
    std::string phishingUrl;
    std::string blockPattern;
};
