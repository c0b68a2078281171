// What the "--status" and "--url-filtering" tests share: the machine they
// inspect (fake ps, lsmod and iptables first on PATH, the real awk and grep)
// and the local HTTP server that plays the filtering proxy, which the tool
// reaches through http_proxy.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "LocalHttpServer.h"
#include "SystemHelpers.h"
#include "UrlTester.h"
#include "cli_support.h"

namespace vesk_test {

struct FakeProcess {
    std::string pid;
    std::string name;
    std::string state = "Ss";  // the STAT column of "ps aux"; "Z" for a zombie
    std::string user = "root";
};

// The listing line of the firewall's redirection to the proxy.
const std::string kSquidRule =
    "    0     0 REDIRECT   tcp  --  any    any     anywhere             anywhere             "
    "tcp dpt:http /* SquidProxy */ redir ports 3128\n";

inline std::string rightAligned(const std::string& text, std::string::size_type width)
{
    return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

inline std::string leftAligned(const std::string& text, std::string::size_type width)
{
    return text.size() < width ? text + std::string(width - text.size(), ' ') : text;
}

// A fake "ps": "ps aux" lists the processes with their state, any other call
// (the "cax -o pid,comm" of the process look-ups) their ids and names.
inline void fakeProcesses(FakeCommands& commands, const std::vector<FakeProcess>& processes)
{
    std::string table = "    PID COMMAND\n";
    std::string aux = "USER         PID %CPU %MEM    VSZ   RSS TTY      STAT START   TIME COMMAND\n";
    for (const FakeProcess& p : processes) {
        table += rightAligned(p.pid, 7) + " " + p.name + "\n";
        const bool zombie = p.state.find('Z') != std::string::npos;
        aux += leftAligned(p.user, 8) + " " + rightAligned(p.pid, 7) + "  0.0  0.1  10240  4096 ?        " + leftAligned(p.state, 4) +
               " 08:00   0:00 " + (zombie ? "[" + p.name + "] <defunct>" : "/usr/sbin/" + p.name + " -d") + "\n";
    }
    commands.add("ps", "if [ \"$1\" = aux ]; then printf '%s' " + shellQuote(aux) + "; else printf '%s' " +
                           shellQuote(table) + "; fi");
}

// What "iptables -t nat -L OUTPUT -v" prints, with or without the
// redirection.
inline std::string firewallListing(bool rules)
{
    return "Chain OUTPUT (policy ACCEPT 0 packets, 0 bytes)\n"
           " pkts bytes target     prot opt in     out     source               destination\n" +
           (rules ? kSquidRule : std::string());
}

// "iptables", printing firewallListing(rules).
inline void fakeFirewall(FakeCommands& commands, bool rules)
{
    commands.addPrinting("iptables", firewallListing(rules));
}

// "lsmod", with or without the agent's kernel module.
inline void fakeKernelModules(FakeCommands& commands, bool listed)
{
    commands.addPrinting("lsmod", std::string("Module                  Size  Used by\n") +
                                      (listed ? "orvane                 16384  2\n" : "") +
                                      "nf_tables             348160  0\n");
}

const std::string kMalwareAddress = std::string("http://") + kUrlTestSite + "/42__Malware.htm";
const std::string kPhishingAddress = std::string("http://") + kUrlTestSite + "/31__Phishing_and_Fraud.htm";

// The block page's address with the classification of the blocked address.
inline std::string blockPage(const std::string& query)
{
    return std::string("http://") + kBlockPageHost + "/blocked.html" + (query.empty() ? "" : "?" + query);
}

// The query the proxy puts on the block page for a blocked address.
inline std::string classification(const std::string& category, const std::string& address)
{
    return "cat=" + category + "&lang=en-US&prod=VESK%20Endpoint&url=" + address;
}

// The proxy of an agent that blocks both test pages: each is redirected to
// the block page with its classification, and the block page is served.
inline std::string blockingProxy(const HttpRequest& request)
{
    if (request.target == kMalwareAddress) {
        return LocalHttpServer::redirect(blockPage(classification("Malware", kMalwareAddress)));
    }
    if (request.target == kPhishingAddress) {
        return LocalHttpServer::redirect(blockPage(classification("Phishing%20and%20Fraud", kPhishingAddress)));
    }
    if (request.target.rfind(std::string("http://") + kBlockPageHost + "/", 0) == 0) {
        return LocalHttpServer::ok("<html><body><h1>Access denied</h1></body></html>\n");
    }
    return LocalHttpServer::ok("<html><body>An ordinary page</body></html>\n");
}

// A test of the tool against a machine where the agent runs and filters:
// every product process up, the firewall rules and the kernel module there,
// both URL protections on, and the proxy blocking both test pages. Tests
// change what they need.
class MachineTest : public CliTest {
protected:
    void SetUp() override
    {
        CliTest::SetUp();
        fakeProcesses(commands, kHealthy);
        fakeFirewall(commands, true);
        fakeKernelModules(commands, true);
        change([](CannedData& d) {
            d.bools["protection.url.malware.enable"] = true;
            d.bools["protection.url.filtering.enable"] = true;
            d.trustedPids.clear_pidslist();
            for (int id : {812, 845, 1290, 1302}) {
                d.trustedPids.add_pidslist(id);
            }
        });
        setProxy(blockingProxy);
    }

    // The squid, ork_service, TrevixDaemon, EngineQRXDaemon, ork_acl_helper
    // and ork_gui of a healthy machine, among others.
    const std::vector<FakeProcess> kHealthy = {
        {"1", "systemd"},          {"812", "squid"},          {"845", "ork_service"}, {"1290", "TrevixDaemon"},
        {"1301", "EngineQRXDaemon"}, {"1302", "ork_acl_helper"}, {"1400", "ork_gui"},    {"2001", "bash"},
    };

    void setProxy(LocalHttpServer::Handler handler)
    {
        std::lock_guard<std::mutex> lock(proxyMutex);
        proxyHandler = std::move(handler);
    }

    // A run of the tool whose only proxy is httpProxy (none with nullopt).
    ToolRun proxiedRun(const std::vector<std::string>& args, const std::optional<std::string>& httpProxy) const
    {
        ToolRun r = toolRun(args);
        r.env["http_proxy"] = httpProxy;
        for (const char* name : {"HTTP_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
            r.env[name] = std::nullopt;
        }
        return r;
    }

    // A run through httpProxy that is killed once it has run longer than
    // timeout.
    ToolResult runWithin(const std::vector<std::string>& args, const std::string& httpProxy,
                         std::chrono::seconds timeout) const
    {
        ToolRun r = proxiedRun(args, httpProxy);
        r.timeout = timeout;
        return runTool(r);
    }

    // The tool run with the local server as its proxy (or without any proxy).
    ToolResult run(const std::vector<std::string>& args, bool throughProxy = true) const
    {
        return runTool(proxiedRun(args, throughProxy ? std::optional<std::string>(proxy.address()) : std::nullopt));
    }

    // The addresses the proxy was asked for, in order.
    std::vector<std::string> proxyRequests() const
    {
        std::vector<std::string> targets;
        for (const HttpRequest& request : proxy.requests()) {
            targets.push_back(request.target);
        }
        return targets;
    }

    // "service.operation" of the requests the service received, in order.
    std::vector<std::string> serviceCalls() const
    {
        std::vector<std::string> names;
        for (const ReceivedMessage& m : fake.received()) {
            if (m.hasEnvelope) {
                names.push_back(m.envelope.service() + "." + m.envelope.operation());
            }
        }
        return names;
    }

    std::mutex proxyMutex;
    LocalHttpServer::Handler proxyHandler;
    LocalHttpServer proxy{[this](const HttpRequest& request) {
        std::lock_guard<std::mutex> lock(proxyMutex);
        return proxyHandler(request);
    }};
};

// What the tool prints for a test page that came back as the block page
// with the three values.
inline std::string blockedResult(const Styles& s, const std::string& label, const std::string& category,
                                 const std::string& language, const std::string& product)
{
    return "    (Testing url, wait...)\r" + std::string(34, ' ') + "\r    " + label + ": \t    " + s.bold(s.green("OK")) +
           "\n     - Category: " + category + "\n     - Language: " + language + "\n     - Product:  " + product +
           "\n\n";
}

}  // namespace vesk_test
