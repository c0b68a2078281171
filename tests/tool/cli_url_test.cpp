// "--url-filtering": the URL-protection status block and the malware,
// phishing and generic URL tests, judged against the block page.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "SelfProcess.h"
#include "cli_machine.h"

#ifndef VESK_FAKE_LIBCURL_DIR
#error "VESK_FAKE_LIBCURL_DIR must name the folder of the unusable libcurl.so"
#endif

using namespace vesk_test;

namespace {

const std::string kWaitAndClear = "    (Testing url, wait...)\r" + std::string(34, ' ');

std::string notFiltered(const Styles& s, const std::string& label)
{
    return kWaitAndClear + "\r    " + label + ": \t    " + s.bold(s.red("ERROR (URL not filtered)")) + "\n";
}

// A fetched block page without its classification: "OK" and three warnings.
std::string blockedUnclassified(const Styles& s, const std::string& label)
{
    return kWaitAndClear + "\r    " + label + ": \t    " + s.bold(s.green("OK")) + "\n" +
           s.red("    WARNING: url not classified (check the protection status)") + "\n" +
           s.red("    WARNING: language not set (report to support)") + "\n" +
           s.red("    WARNING: product not set (impossible error, report to support)") + "\n\n";
}

std::string notRun(const Styles& s, const std::string& label, const std::string& result)
{
    return "    " + label + ": \t    " + s.bold(s.red(result)) + "\n\n";
}

std::string htmlLink(const std::string& address)
{
    return "<html><body><a href=\"" + address + "\">blocked</a></body></html>\n";
}

// A run that ended by itself with status 0, before its time-out.
::testing::AssertionResult endedByItself(const ToolResult& result)
{
    if (result.timedOut) {
        return ::testing::AssertionFailure() << "still running at its time-out";
    }
    if (!result.exited || result.status != 0) {
        return ::testing::AssertionFailure() << "status " << result.status << ", signal " << result.signal << ": "
                                             << result.err;
    }
    return ::testing::AssertionSuccess();
}

bool exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

}  // namespace

class CliUrlTest : public MachineTest {};
VESK_BOTH_PROGRAMS(CliUrlTest);

TEST_P(CliUrlTest, StatusBlockInColourAndPlainText)
{
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--url-filtering"}, std::vector<std::string>{"--url-filtering", "--show-status"}}) {
        for (bool colour : {true, false}) {
            SCOPED_TRACE(args.size() == 1 ? "alone" : "--show-status");
            std::vector<std::string> all = args;
            if (!colour) {
                all.push_back("--text");
            }
            const ToolResult result = run(all);
            EXPECT_EQ(0, result.status) << result.err;
            const Styles s{colour};
            std::string expected = s.underline("URL interception status:") + "\n\n";
            if (!gen1()) {
                expected += "    Malware && Phishing URL:         " + s.bold(s.green("ENABLED")) + "\n" +
                            "    URL Filtering:                   " + s.bold(s.green("ENABLED")) + "\n\n" + "    ";
            }
            expected += "Squid daemon:               " + s.bold(s.green("running (812)")) + "\n\n" +
                        "    Firewall rules:         " + s.bold(s.green("OK")) + "\n" +
                        blockedResult(s, "Malware URL", "Malware", "en-US", "VESK Endpoint") +
                        blockedResult(s, "Phishing URL", "Phishing and Fraud", "en-US", "VESK Endpoint");
            EXPECT_EQ(programBanner(colour) + expected + kFinal, result.out);
        }
    }
}

TEST_P(CliUrlTest, StatusBlockWithProtectionsOffAndNothingRunning)
{
    change([](CannedData& d) {
        d.bools["protection.url.malware.enable"] = false;
        d.bools["protection.url.filtering.enable"] = false;
    });
    fakeProcesses(commands, {{"1", "systemd"}});
    fakeFirewall(commands, false);
    const ToolResult result = run({"--url-filtering"});
    ASSERT_EQ(0, result.status) << result.err;
    const Styles c{true};
    const std::string label = "<URL Malware and Phishing protection not activated>";
    const std::string result1 = either("WARNING (Url not filtered)", "ERROR (URL not filtered)");
    std::string expected = c.underline("URL interception status:") + "\n\n";
    if (!gen1()) {
        expected += "    Malware && Phishing URL:         " + c.bold(c.red("DISABLED")) + "\n" +
                    "    URL Filtering:                   " + c.bold(c.red("DISABLED")) + "\n\n" + "    ";
    }
    expected += "Squid daemon:               " + c.bold(c.red("ERROR")) + "\n\n" +
                "    Firewall rules:         " + c.bold(c.red("ERROR (firewall rules not set)")) + "\n" +
                notRun(c, label, result1) + notRun(c, label, result1);
    EXPECT_EQ(programBanner(true) + expected + kFinal, result.out);
    EXPECT_TRUE(proxyRequests().empty());
}

TEST_P(CliUrlTest, FetchedPagesAreJudgedByTheBlockPage)
{
    struct Case {
        const char* name;
        LocalHttpServer::Handler proxy;
        std::string expected;  // after the banner
        const char* httpProxy = nullptr;  // another proxy address than the local server's
    };
    const Styles c{true};
    const std::string filler(100000, 'x');  // arrives in several writes
    const std::string fourMiB(4 * 1024 * 1024, 'x');
    const std::vector<Case> cases = {
        {"redirected to the block page", blockingProxy,
         blockedResult(c, "Malware URL", "Malware", "en-US", "VESK Endpoint")},
        {"block page served at once",
         [](const HttpRequest&) {
             return LocalHttpServer::ok(htmlLink(blockPage("cat=Malware&lang=de&prod=VESK&url=" + kMalwareAddress)));
         },
         blockedResult(c, "Malware URL", "Malware", "de", "VESK")},
        {"block page without its parameters",
         [](const HttpRequest& request) {
             return request.target == kMalwareAddress ? LocalHttpServer::redirect(blockPage(""))
                                                      : LocalHttpServer::ok("denied\n");
         },
         blockedUnclassified(c, "Malware URL")},
        {"parameters without values",
         [](const HttpRequest&) {
             return LocalHttpServer::ok(htmlLink(blockPage("cat=&lang=&prod=&url=" + kMalwareAddress)));
         },
         blockedUnclassified(c, "Malware URL")},
        {"parameters given twice: the first counts",
         [](const HttpRequest&) {
             return LocalHttpServer::ok(htmlLink(
                 blockPage("cat=Malware&lang=it&cat=Other&prod=VESK&lang=fr&prod=Other&url=" + kMalwareAddress)));
         },
         blockedResult(c, "Malware URL", "Malware", "it", "VESK")},
        // The headers of every response are part of the text: the last
        // mention of the block page, in the page, has no address after it.
        {"block page that names its own host again",
         [](const HttpRequest& request) {
             return request.target == kMalwareAddress
                        ? LocalHttpServer::redirect(blockPage(classification("Malware", kMalwareAddress)))
                        : LocalHttpServer::ok(std::string("<img src=\"http://") + kBlockPageHost + "/logo.png\">\n");
         },
         blockedUnclassified(c, "Malware URL")},
        {"long page",
         [filler](const HttpRequest&) {
             return LocalHttpServer::ok(filler +
                                        htmlLink(blockPage("cat=Malware&lang=en&prod=VESK&url=" + kMalwareAddress)));
         },
         blockedResult(c, "Malware URL", "Malware", "en", "VESK")},
        // Of a page without end only the first 4 MiB (headers included) are
        // kept and searched.
        {"block page after the first 4 MiB",
         [fourMiB](const HttpRequest&) {
             return LocalHttpServer::ok(fourMiB +
                                        htmlLink(blockPage("cat=Malware&lang=en&prod=VESK&url=" + kMalwareAddress)));
         },
         notFiltered(c, "Malware URL")},
        {"block page in the first 4 MiB of a longer page",
         [fourMiB](const HttpRequest&) {
             return LocalHttpServer::ok(htmlLink(blockPage("cat=Malware&lang=en&prod=VESK&url=" + kMalwareAddress)) +
                                        fourMiB + fourMiB);
         },
         blockedResult(c, "Malware URL", "Malware", "en", "VESK")},
        {"zero byte before the block page",
         [](const HttpRequest&) {
             return LocalHttpServer::ok(std::string("a\0b", 3) +
                                        htmlLink(blockPage("cat=Malware&lang=en&prod=VESK&url=" + kMalwareAddress)));
         },
         blockedResult(c, "Malware URL", "Malware", "en", "VESK")},
        {"page not blocked", [](const HttpRequest&) { return LocalHttpServer::ok("<html>hello</html>\n"); },
         notFiltered(c, "Malware URL")},
        {"proxy not reachable", blockingProxy, notFiltered(c, "Malware URL"), "http://127.0.0.1:1"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        setProxy(k.proxy);
        const ToolResult result = runTool(proxiedRun({"--url-filtering", "--test-malware-url"},
                                                     k.httpProxy != nullptr ? std::string(k.httpProxy) : proxy.address()));
        EXPECT_EQ(0, result.status) << result.err;
        EXPECT_EQ(programBanner(true) + k.expected + kFinal, result.out);
    }
}

TEST_P(CliUrlTest, PageValuesNeverReachTheTerminalAsControls)
{
    setProxy([](const HttpRequest&) {
        return LocalHttpServer::ok(htmlLink(
            blockPage("cat=%1B%5B2J%1B%5B31mEvil&lang=en%0D%0AUS%00&prod=Caf%C3%A9%7F%09Bar&url=" + kMalwareAddress)));
    });
    for (bool colour : {true, false}) {
        SCOPED_TRACE(colour ? "colour" : "plain text");
        std::vector<std::string> args = {"--url-filtering", "--test-malware-url"};
        if (!colour) {
            args.push_back("--text");
        }
        const ToolResult result = run(args);
        EXPECT_EQ(0, result.status) << result.err;
        const Styles s{colour};
        EXPECT_EQ(programBanner(colour) + blockedResult(s, "Malware URL", "?[2J?[31mEvil", "en??US?", "Caf\xC3\xA9??Bar") +
                      kFinal,
                  result.out);
    }
}

TEST_P(CliUrlTest, PhishingTestFetchesThePhishingPage)
{
    const ToolResult result = run({"--url-filtering", "--test-phishing-url", "--test-malware-url"});
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_EQ(programBanner(true) +
                  blockedResult(Styles{true}, "Phishing URL", "Phishing and Fraud", "en-US", "VESK Endpoint") + kFinal,
              result.out);
    ASSERT_FALSE(proxyRequests().empty());
    EXPECT_EQ(kPhishingAddress, proxyRequests()[0]);
}

// Both page tests are gated by the malware flag alone; the filtering flag
// only chooses between ERROR and WARNING when a test is not run.
TEST_P(CliUrlTest, TestsThatAreNotRun)
{
    struct Case {
        const char* name;
        bool malware, filtering, rules, squid;
        bool notActivated;    // the label says the protection is off
        const char* current;  // the result of a test that is not run; null: the test runs
    };
    const std::vector<Case> cases = {
        {"no firewall rules", true, true, false, true, false, "ERROR (Url not filtered)"},
        {"no firewall rules, filtering off", true, false, false, true, false, "WARNING (Url not filtered)"},
        {"squid not running", true, true, true, false, false, "ERROR (Url not filtered)"},
        {"squid not running, filtering off", true, false, true, false, false, "WARNING (Url not filtered)"},
        {"malware protection off", false, true, true, true, true, "WARNING (Url not filtered)"},
        {"both protections off", false, false, true, true, true, "WARNING (Url not filtered)"},
        {"filtering off", true, false, true, true, false, nullptr},
    };
    struct Test {
        const char* option;
        const char* label;
        const std::string& address;
        const char* category;  // on the block page of the address
    };
    const std::vector<Test> tests = {
        {"--test-malware-url", "Malware URL", kMalwareAddress, "Malware"},
        {"--test-phishing-url", "Phishing URL", kPhishingAddress, "Phishing and Fraud"},
    };
    const Styles c{true};
    for (const Test& t : tests) {
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(t.option) + ", " + k.name);
            change([&](CannedData& d) {
                d.bools["protection.url.malware.enable"] = k.malware;
                d.bools["protection.url.filtering.enable"] = k.filtering;
            });
            fakeFirewall(commands, k.rules);
            fakeProcesses(commands, k.squid ? kHealthy : std::vector<FakeProcess>{{"1", "systemd"}});
            const size_t firewallChecks = commands.calls("iptables").size();
            const size_t lookUps = commands.calls("ps").size();
            const size_t fetches = proxyRequests().size();
            const ToolResult result = run({"--url-filtering", t.option});
            EXPECT_EQ(0, result.status) << result.err;
            if (k.current == nullptr) {
                EXPECT_EQ(programBanner(true) + blockedResult(c, t.label, t.category, "en-US", "VESK Endpoint") + kFinal,
                          result.out);
                const std::vector<std::string> asked = proxyRequests();
                EXPECT_LT(fetches, asked.size());
                if (fetches < asked.size()) {
                    EXPECT_EQ(t.address, asked[fetches]);
                }
                continue;
            }
            const std::string label =
                k.notActivated ? "<URL Malware and Phishing protection not activated>" : t.label;
            EXPECT_EQ(programBanner(true) + notRun(c, label, either(k.current, "ERROR (URL not filtered)")) + kFinal,
                      result.out);
            EXPECT_EQ(fetches, proxyRequests().size());
            // The rules are looked for only when the test is on, squid only
            // when the rules are there.
            EXPECT_EQ(k.malware ? 1u : 0u, commands.calls("iptables").size() - firewallChecks);
            EXPECT_EQ(k.malware && k.rules ? 1u : 0u, commands.calls("ps").size() - lookUps);
        }
    }
}

TEST_P(CliUrlTest, GenericUrlOnAManagedProduct)
{
    change([](CannedData& d) { d.bools["product.managed"] = true; });
    // Reached directly, without a proxy: the page itself names the block page.
    LocalHttpServer site([](const HttpRequest& request) {
        if (request.target == "/blocked") {
            return LocalHttpServer::ok("denied\n");
        }
        return LocalHttpServer::ok(htmlLink(std::string("http://") + kBlockPageHost + "/blocked.html?cat=Games&lang=en" +
                                            "&prod=VESK&url=http://127.0.0.1/download/tool.exe"));
    });
    // Sends the page to its own block page, which names the whole address.
    LocalHttpServer redirecting([](const HttpRequest& request) {
        const std::string::size_type host = request.head.find("\r\nHost: ");
        const std::string address =
            "http://" + request.head.substr(host + 8, request.head.find("\r\n", host + 2) - host - 8) + "/page";
        return request.target == "/page"
                   ? LocalHttpServer::redirect("/blocked?cat=Games&lang=es&prod=VESK&url=" + address)
                   : LocalHttpServer::ok("denied\n");
    });
    const std::string address = site.address() + "/download/tool.exe";
    const Styles c{true};

    struct Case {
        const char* name;
        bool malware, filtering;
        std::vector<std::string> args;
        std::string expected;
    };
    const std::vector<Case> cases = {
        // The address the page names is another one: found, not classified.
        {"default pattern", true, true, {"--url-filtering", "--test-url", address}, blockedUnclassified(c, "Generic URL")},
        {"own pattern, redirected",
         true,
         true,
         {"--url-filtering", "--test-url", redirecting.address() + "/page", "--pattern", "/blocked"},
         blockedResult(c, "Generic URL", "Games", "es", "VESK")},
        {"own pattern not found",
         true,
         true,
         {"--url-filtering", "--test-url", address, "--pattern", "//elsewhere.example"},
         notFiltered(c, "Generic URL")},
        // An empty pattern marks nothing: never found, in a block page or
        // in a page that could not be fetched (nothing listens on port 9).
        {"empty pattern, block page fetched",
         true,
         true,
         {"--url-filtering", "--test-url", address, "--pattern", ""},
         notFiltered(c, "Generic URL")},
        {"empty pattern, nothing fetched",
         true,
         true,
         {"--url-filtering", "--test-url", "http://127.0.0.1:9/download/tool.exe", "--pattern", ""},
         notFiltered(c, "Generic URL")},
        {"url filtering off",
         true,
         false,
         {"--url-filtering", "--test-url", address},
         "    <WARNING: some URL protection is not activated (Malware: ON, url filtering: OFF)\n" +
             blockedUnclassified(c, "Generic URL")},
        {"malware protection off",
         false,
         true,
         {"--url-filtering", "--test-url", address},
         "    <WARNING: some URL protection is not activated (Malware: OFF, url filtering: ON)\n" +
             blockedUnclassified(c, "Generic URL")},
        {"both off",
         false,
         false,
         {"--url-filtering", "--test-url", address},
         "    <WARNING: some URL protection is not activated (Malware: OFF, url filtering: OFF)\n" +
             blockedUnclassified(c, "Generic URL")},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        change([&](CannedData& d) {
            d.bools["protection.url.malware.enable"] = k.malware;
            d.bools["protection.url.filtering.enable"] = k.filtering;
        });
        const ToolResult result = run(k.args, false);
        EXPECT_EQ(0, result.status) << result.err;
        EXPECT_EQ(programBanner(true) + k.expected + kFinal, result.out);
    }
    EXPECT_TRUE(proxyRequests().empty());
    ASSERT_FALSE(site.requests().empty());
    EXPECT_EQ("/download/tool.exe", site.requests()[0].target);
    std::vector<std::string> redirected;
    for (const HttpRequest& request : redirecting.requests()) {
        redirected.push_back(request.target);
    }
    EXPECT_EQ((std::vector<std::string>{"/page", "/blocked?cat=Games&lang=es&prod=VESK&url=" + redirecting.address() +
                                                     "/page"}),
              redirected);
}

TEST_P(CliUrlTest, GenericUrlDefaultsToTheMalwarePage)
{
    change([](CannedData& d) { d.bools["product.managed"] = true; });
    const ToolResult result = run({"--url-filtering", "--test-url", "--pattern"});
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_EQ(programBanner(true) + blockedResult(Styles{true}, "Generic URL", "Malware", "en-US", "VESK Endpoint") +
                  kFinal,
              result.out);
    ASSERT_FALSE(proxyRequests().empty());
    EXPECT_EQ(kMalwareAddress, proxyRequests()[0]);
}

TEST_P(CliUrlTest, GenericUrlOnAnUnmanagedProductShowsTheStatus)
{
    const ToolResult result = run({"--url-filtering", "--test-url", "http://127.0.0.1:1/x"});
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_EQ(0u, result.out.find(programBanner(true) + Styles{true}.underline("URL interception status:")));
    EXPECT_EQ((std::vector<std::string>{kMalwareAddress, blockPage(classification("Malware", kMalwareAddress)),
                                        kPhishingAddress,
                                        blockPage(classification("Phishing%20and%20Fraud", kPhishingAddress))}),
              proxyRequests());
}

TEST_P(CliUrlTest, OptionValuesNeverReachAShell)
{
    change([](CannedData& d) { d.bools["product.managed"] = true; });
    TempDir dir;
    const std::string first = dir.path() + "/first";
    const std::string second = dir.path() + "/second";
    const ToolResult result = run({"--url-filtering", "--test-url", "http://127.0.0.1:1/$(touch " + first + ")",
                                   "--pattern", "x'; touch " + second + "; echo '"},
                                  false);
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_FALSE(exists(first));
    EXPECT_FALSE(exists(second));
    EXPECT_EQ(programBanner(true) + notFiltered(Styles{true}, "Generic URL") + kFinal, result.out);
}

TEST_P(CliUrlTest, LibcurlFoundButUnusable)
{
    // The first libcurl.so on the library path lacks curl_easy_perform; the
    // first generation links the real one by its versioned name.
    ToolRun r = toolRun({"--url-filtering", "--test-malware-url"});
    r.env["http_proxy"] = proxy.address();
    r.env["LD_LIBRARY_PATH"] = std::string(VESK_FAKE_LIBCURL_DIR);
    const ToolResult result = runTool(r);
    if (gen1()) {
        ASSERT_EQ(0, result.status) << result.err;
        EXPECT_EQ(programBanner(true) + blockedResult(Styles{true}, "Malware URL", "Malware", "en-US", "VESK Endpoint") +
                      kFinal,
                  result.out);
    } else {
        EXPECT_EQ(255, result.status);
        EXPECT_EQ(programBanner(true) + "Cannot load libcurl.so\n", result.out);
        EXPECT_EQ(0u, result.err.rfind("Error loading libcurl: ", 0)) << result.err;
        EXPECT_NE(std::string::npos, result.err.find("curl_easy_perform")) << result.err;
        EXPECT_TRUE(proxyRequests().empty());
        // Nothing was asked of the service but the managed flag.
        EXPECT_EQ(std::vector<std::string>{"product.managed"}, boolReads());
    }
}

TEST_P(CliUrlTest, UnknownSystemTriesTheDylibNames)
{
    // "uname" prints nothing: the system is neither Linux nor macOS.
    commands.addPrinting("uname", "");
    const ToolResult result = run({"--url-filtering"});
    const std::string blankBanner = kBold + "\nVESK-Tool ( - v" + program().version + ")\n" + kReset + "\n";
    if (gen1()) {
        ASSERT_EQ(0, result.status) << result.err;
        EXPECT_EQ(0u, result.out.find(blankBanner + Styles{true}.underline("URL interception status:")));
    } else {
        EXPECT_EQ(255, result.status);
        EXPECT_EQ(blankBanner + "Cannot load libcurl.dylib\n", result.out);
        EXPECT_EQ(0u, result.err.rfind("Error loading libcurl: ", 0)) << result.err;
    }
}

// A proxy that never answers: a listening socket on 127.0.0.1 that nobody
// accepts from. With room in its queue the system completes each connection,
// and the request waits for an answer that never comes; with its queue full
// (one connection made and left there, a queue of none) a connection is never
// completed.
class SilentProxy {
public:
    explicit SilentProxy(bool queueFull)
    {
        listener = listenOnLoopback(queueFull ? 0 : 16, port);
        if (listener < 0) {
            ADD_FAILURE() << "cannot listen on 127.0.0.1";
            return;
        }
        if (queueFull) {
            sockaddr_in local{};
            local.sin_family = AF_INET;
            local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            local.sin_port = htons(static_cast<uint16_t>(port));
            filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            EXPECT_EQ(0, connect(filler, reinterpret_cast<sockaddr*>(&local), sizeof(local)));
        }
    }
    ~SilentProxy()
    {
        for (int fd : {filler, listener}) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }
    SilentProxy(const SilentProxy&) = delete;
    SilentProxy& operator=(const SilentProxy&) = delete;

    std::string address() const { return "http://127.0.0.1:" + std::to_string(port); }

private:
    int listener = -1;
    int filler = -1;
    int port = 0;
};

namespace {

const std::string kOpenEndedHead = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n";
// What a server without end writes again and again.
const std::string kFiller(64 * 1024, 'x');

// The handler of a proxy built to hold a fetch: every request gets start at
// once; the server's Afterwards says what follows.
LocalHttpServer::Handler answering(const std::string& start)
{
    return [start](const HttpRequest&) { return start; };
}

}  // namespace

// A server that never stops sending gets no more of the tool's time than
// its first 4 MiB take: the fetch ends there, and what was kept is judged.
// That holds for bytes the write function never sees too: the body of a
// redirection, which libcurl reads on a connection kept open and drops.
TEST_P(CliUrlTest, ServerThatSendsWithoutEndIsCutShort)
{
    struct Case {
        const char* name;
        LocalHttpServer::Handler handler;
        std::optional<LocalHttpServer::Afterwards> afterwards;
        bool blocked;  // the block page is in what was kept
        std::size_t mostRequests = 1;
    };
    const std::string blockPageLink = htmlLink(blockPage("cat=Malware&lang=en&prod=VESK&url=" + kMalwareAddress));
    const std::string redirection = "HTTP/1.1 302 Found\r\nLocation: " + kMalwareAddress + "?again\r\n";
    const std::string chunk = "10000\r\n" + kFiller + "\r\n";  // 64 KiB as one chunk
    // 1.5 MiB in the body of each of a chain of redirections, back and forth
    // between two addresses: none alone reaches 4 MiB, the third brings more
    // than 4 MiB in all. (libcurl's own limit on the headers of a transfer
    // would end the chain only after some thousands of them.)
    const std::string body(1536 * 1024, 'x');
    const LocalHttpServer::Handler chain = [body](const HttpRequest& request) {
        const std::string next = request.target == kMalwareAddress ? kMalwareAddress + "?again" : kMalwareAddress;
        return "HTTP/1.1 302 Found\r\nLocation: " + next + "\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\n\r\n" + body;
    };
    const std::vector<Case> cases = {
        {"a body without end", answering(kOpenEndedHead), LocalHttpServer::Afterwards{kFiller}, false},
        {"the block page, then a body without end", answering(kOpenEndedHead + blockPageLink),
         LocalHttpServer::Afterwards{kFiller}, true},
        {"headers without end", answering("HTTP/1.1 200 OK\r\n"),
         LocalHttpServer::Afterwards{"X-Filler: " + std::string(1000, 'x') + "\r\n"}, false},
        {"one header line without end", answering("HTTP/1.1 200 OK\r\nX-Filler: "),
         LocalHttpServer::Afterwards{kFiller}, false},
        {"a redirection announcing 100 GiB of body", answering(redirection + "Content-Length: 107374182400\r\n\r\n"),
         LocalHttpServer::Afterwards{kFiller}, false},
        {"a redirection with chunks without end", answering(redirection + "Transfer-Encoding: chunked\r\n\r\n"),
         LocalHttpServer::Afterwards{chunk}, false},
        {"redirections without end, 1.5 MiB of body each", chain, std::nullopt, false, 3},
    };
    const Styles c{true};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const LocalHttpServer endless(k.handler, k.afterwards);
        // At once, and surely before the whole-fetch limit would end it.
        // A row that is not cut short fails at the time-out on its own; the
        // next rows still run.
        const ToolResult result = runWithin({"--url-filtering", "--test-malware-url"}, endless.address(),
                                            std::chrono::seconds(HttpClient::kWholeFetchSeconds / 2));
        EXPECT_TRUE(endedByItself(result));
        EXPECT_EQ(programBanner(true) +
                      (k.blocked ? blockedResult(c, "Malware URL", "Malware", "en", "VESK")
                                 : notFiltered(c, "Malware URL")) +
                      kFinal,
                  result.out);
        EXPECT_GE(k.mostRequests, endless.requests().size());
    }
}

// The health report fetches both test pages the same way.
TEST_P(CliUrlTest, StatusReportGoesOnPastAServerThatSendsWithoutEnd)
{
    const LocalHttpServer endless(answering(kOpenEndedHead), LocalHttpServer::Afterwards{kFiller});
    const ToolResult result =
        runWithin({"--status"}, endless.address(), std::chrono::seconds(HttpClient::kWholeFetchSeconds / 2));
    ASSERT_TRUE(endedByItself(result));
    const Styles c{true};
    const std::string pages = notFiltered(c, "Malware URL") + notFiltered(c, "Phishing URL");
    EXPECT_NE(std::string::npos, result.out.find("    Firewall rules:         " + c.bold(c.green("OK")) + "\n" + pages))
        << result.out;
    EXPECT_NE(std::string::npos, result.out.find("\nConnection status:          ")) << result.out;
}

// Slow: each waits out one of the limits of a request.
class CliUrlStallTest : public MachineTest {};
VESK_BOTH_PROGRAMS(CliUrlStallTest);

// A filtering proxy that is stuck is what an administrator checks the
// health for: the test ends, with the page judged as not fetched. It ends by
// the limit for that stall, well before the whole-fetch limit would end it:
// the limit to connect for a proxy that never completes the connection, the
// low-speed limit for one that accepts and never answers.
TEST_P(CliUrlStallTest, ProxyThatNeverAnswersOrNeverConnectsEndsTheTest)
{
    // Room for a busy machine beyond either limit, and still short of the
    // whole-fetch limit (and of the system's own give-up time for a
    // connection that is never completed). A run that the whole-fetch limit
    // ends takes that limit and the tool's start: always more than this.
    const auto timeout = std::chrono::seconds(HttpClient::kWholeFetchSeconds - 5);
    static_assert(HttpClient::kConnectSeconds < HttpClient::kLowSpeedSeconds);
    static_assert(HttpClient::kLowSpeedSeconds + 20 <= HttpClient::kWholeFetchSeconds - 5);
    for (bool queueFull : {false, true}) {
        SCOPED_TRACE(queueFull ? "never connects" : "never answers");
        const SilentProxy silent(queueFull);
        const ToolResult result = runWithin({"--url-filtering", "--test-malware-url"}, silent.address(), timeout);
        EXPECT_TRUE(endedByItself(result));
        EXPECT_EQ(programBanner(true) + notFiltered(Styles{true}, "Malware URL") + kFinal, result.out);
    }
}

// A few bytes now and then keep the transfer above the low-speed limit as
// libcurl measures it, and so does a redirection now and then, each to
// another address: the whole-fetch limit ends either.
TEST_P(CliUrlStallTest, ProxyThatHoldsOnWithoutStallingEndsByTheWholeFetchLimit)
{
    const LocalHttpServer trickling(answering(kOpenEndedHead),
                                    LocalHttpServer::Afterwards{std::string(16, 'x'), std::chrono::seconds(10)});
    setProxy([](const HttpRequest& request) {
        std::this_thread::sleep_for(std::chrono::seconds(5));
        return LocalHttpServer::redirect(request.target + "/on");
    });
    struct Case {
        const char* name;
        std::string proxy;
        bool redirects;
    };
    for (const Case& k : {Case{"16 bytes every 10 s", trickling.address(), false},
                          Case{"a redirection every 5 s", proxy.address(), true}}) {
        SCOPED_TRACE(k.name);
        const ToolResult result = runWithin({"--url-filtering", "--test-malware-url"}, k.proxy,
                                            std::chrono::seconds(HttpClient::kWholeFetchSeconds + 30));
        EXPECT_TRUE(endedByItself(result));
        EXPECT_EQ(programBanner(true) + notFiltered(Styles{true}, "Malware URL") + kFinal, result.out);
        if (k.redirects) {
            EXPECT_LT(2u, proxyRequests().size());
        }
    }
}

// What arrived before the proxy stalled is judged like any page.
TEST_P(CliUrlStallTest, BlockPageFollowedByAStallIsJudgedBlocked)
{
    const LocalHttpServer stalling(
        answering(kOpenEndedHead + htmlLink(blockPage("cat=Malware&lang=en&prod=VESK&url=" + kMalwareAddress))),
        LocalHttpServer::Afterwards{});
    const ToolResult result = runWithin({"--url-filtering", "--test-malware-url"}, stalling.address(),
                                        std::chrono::seconds(HttpClient::kWholeFetchSeconds + 30));
    ASSERT_TRUE(endedByItself(result));
    EXPECT_EQ(programBanner(true) + blockedResult(Styles{true}, "Malware URL", "Malware", "en", "VESK") + kFinal,
              result.out);
}

namespace {

// Name servers on the loopback that take every query and never answer: a
// UDP socket on port 53 of every address of this network namespace, read
// and never replied to.
class SilentNameServers {
public:
    SilentNameServers() = default;
    ~SilentNameServers()
    {
        stopping = true;
        if (reader.joinable()) {
            reader.join();
        }
        if (fd >= 0) {
            close(fd);
        }
    }
    SilentNameServers(const SilentNameServers&) = delete;
    SilentNameServers& operator=(const SilentNameServers&) = delete;

    // false, with the reason in why, when the port cannot be taken.
    bool start(std::string& why)
    {
        fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in any{};
        any.sin_family = AF_INET;
        any.sin_addr.s_addr = htonl(INADDR_ANY);
        any.sin_port = htons(53);
        const timeval pause{0, 100000};
        if (fd < 0 || setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &pause, sizeof(pause)) != 0 ||
            bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof(any)) != 0) {
            why = std::string("UDP port 53: ") + std::strerror(errno);
            return false;
        }
        reader = std::thread([this] {
            char query[512];
            while (!stopping) {
                if (recv(fd, query, sizeof(query), 0) > 0) {
                    ++received;
                }
            }
        });
        return true;
    }

    int queries() const { return received; }

private:
    int fd = -1;
    std::thread reader;
    std::atomic<bool> stopping{false};
    std::atomic<int> received{0};
};

// Each server is waited on as long as the resolver allows, and each
// question asked as often: a lookup that nothing ends takes minutes, well
// beyond the whole-fetch limit, whatever the machine's load.
const char* const kSilentResolvConf =
    "nameserver 127.0.0.1\nnameserver 127.0.0.2\noptions timeout:30 attempts:5\n";
// Names the file that the test in its own namespaces writes once it has run.
const char* const kLookupMarkVariable = "VESK_LOOKUP_TEST_MARK";

// Makes this process a network namespace of its own with its loopback up,
// and a mount namespace of its own where resolvConf takes the place of
// /etc/resolv.conf; false, with the reason in why, when that cannot be done.
bool enterLookupNamespaces(const std::string& resolvConf, std::string& why)
{
    const auto failed = [&why](const std::string& step) {
        why = step + ": " + std::strerror(errno);
        return false;
    };
    if (unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) {
        return failed("unshare");
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return failed("making the mounts private");
    }
    if (mount(resolvConf.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0) {
        return failed("mounting over /etc/resolv.conf");
    }
    const int control = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq loopback{};
    std::strncpy(loopback.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = control >= 0 && ioctl(control, SIOCGIFFLAGS, &loopback) == 0;
    if (up) {
        loopback.ifr_flags = static_cast<short>(loopback.ifr_flags | IFF_UP);
        up = ioctl(control, SIOCSIFFLAGS, &loopback) == 0;
    }
    if (!up) {
        failed("bringing the loopback up");
    }
    if (control >= 0) {
        close(control);
    }
    return up;
}

// Whether this process could enter those namespaces: tried in a child.
bool lookupNamespacesCanBeMade(std::string& why)
{
    TempDir dir;
    const std::string resolvConf = dir.write("resolv.conf", kSilentResolvConf);
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        why = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    const pid_t child = fork();
    if (child == 0) {
        std::string reason;
        const bool made = enterLookupNamespaces(resolvConf, reason);
        if (!made && write(report[1], reason.data(), reason.size()) < 0) {
            _exit(2);
        }
        _exit(made ? 0 : 1);
    }
    close(report[1]);
    char text[256];
    ssize_t n;
    while ((n = read(report[0], text, sizeof(text))) > 0) {
        why.append(text, static_cast<size_t>(n));
    }
    close(report[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) {
        why = "fork failed";
        return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

// The test of the program in a network and mount namespace of its own, whose
// name servers never answer. Run by CliUrlLookupTest in a fresh process.
class CliUrlLookupInNamespaces : public MachineTest {
protected:
    void SetUp() override
    {
        const std::string resolvConf = dir.write("resolv.conf", kSilentResolvConf);
        std::string why;
        ASSERT_TRUE(enterLookupNamespaces(resolvConf, why)) << why;
        ASSERT_TRUE(nameServers.start(why)) << why;
        MachineTest::SetUp();
    }

    TempDir dir;
    SilentNameServers nameServers;
};
VESK_BOTH_PROGRAMS(CliUrlLookupInNamespaces);

TEST_P(CliUrlLookupInNamespaces, DISABLED_NameServersThatNeverAnswer)
{
    // Without a proxy the tool looks the test site's name up itself.
    ToolRun r = proxiedRun({"--url-filtering", "--test-malware-url"}, std::nullopt);
    // Alone the run ends just after the limit to connect. Three times that
    // leaves room for a busy machine, and is still half the whole-fetch
    // limit, which would end the lookup if the limit to connect did not.
    static_assert(3 * HttpClient::kConnectSeconds <= HttpClient::kWholeFetchSeconds / 2);
    r.timeout = std::chrono::seconds(3 * HttpClient::kConnectSeconds);
    const ToolResult result = runTool(r);
    if (const char* mark = getenv(kLookupMarkVariable)) {
        std::ofstream(mark) << "ran\n";
    }
    EXPECT_LT(0, nameServers.queries()) << "the name servers were never asked";
    ASSERT_TRUE(endedByItself(result));
    EXPECT_EQ(programBanner(true) + notFiltered(Styles{true}, "Malware URL") + kFinal, result.out);
}

// Slow: waits out the limit to connect, which covers the name lookup.
class CliUrlLookupTest : public ::testing::TestWithParam<ToolProgram> {};
VESK_BOTH_PROGRAMS(CliUrlLookupTest);

// Name servers that never answer hold a lookup far beyond the limit to
// connect; the test ends by that limit all the same.
TEST_P(CliUrlLookupTest, NameServersThatNeverAnswerEndTheTestByTheConnectLimit)
{
    std::string why;
    if (!lookupNamespacesCanBeMade(why)) {
        GTEST_SKIP() << "no network and mount namespace of its own can be made here (" << why << ")";
    }
    TempDir dir;
    const std::string mark = dir.path() + "/ran";
    int status = 0;
    {
        const ScopedEnv marking(kLookupMarkVariable, mark);
        status = runInFreshProcess(
            std::string("Programs/CliUrlLookupInNamespaces.DISABLED_NameServersThatNeverAnswer/") + GetParam().name,
            120);
    }
    EXPECT_TRUE(exists(mark)) << "the test in its own namespaces did not run";
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(0, WEXITSTATUS(status));
}

// libcurl is found by its plain names on the system's own library path: the
// programs carry no search path of their own that could lead elsewhere.
TEST(ToolPrograms, CarryNoLibrarySearchPath)
{
    for (const ToolProgram& p : {kCurrentProgram, kFirstProgram}) {
        SCOPED_TRACE(p.name);
        FILE* pipe = popen(("readelf -d " + shellQuote(p.path) + " 2>/dev/null").c_str(), "r");
        ASSERT_NE(nullptr, pipe);
        std::string dynamic;
        char buffer[512];
        while (fgets(buffer, sizeof(buffer), pipe) != nullptr) {
            dynamic += buffer;
        }
        pclose(pipe);
        if (dynamic.empty()) {
            GTEST_SKIP() << "readelf is not available";
        }
        EXPECT_EQ(std::string::npos, dynamic.find("(RPATH)")) << dynamic;
        EXPECT_EQ(std::string::npos, dynamic.find("(RUNPATH)")) << dynamic;
    }
}
