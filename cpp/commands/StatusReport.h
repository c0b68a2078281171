// "--status": the health of the installed agent in one report (file
// interception, the agent's processes, URL interception, zombies, trusted
// process ids, network status), or with "--get-trusted-pids" the
// trusted-process section alone.
#pragma once

#include <map>
#include <string>

class CServiceAPI;

class StatusReport {
public:
    // Looks every product process up before anything is printed.
    explicit StatusReport(CServiceAPI* api);

    void collectProcessPids();

    void printProtectionStatus();
    void printFileInterceptionStatus();
    void printZombieProcesses();
    void printTrustedPids();
    void printConnectionStatus();

    // The status the service reports for the module of that name; false when
    // it lists none of that name (StatusReportRevision.cpp: the module
    // records differ between the generations).
    bool getModuleStatusByName(const std::string& name);

private:
    // The label padded to 28 columns, then "running (<ids>)" or "ERROR".
    void printProcessLine(const std::string& label, const std::string& process);

    CServiceAPI* api;
    // Process name to the ids of that name, blank-separated ("" when none
    // runs); filled once, at construction.
    std::map<std::string, std::string> processPids;
    // The processes whose ids must be on the service's trusted list.
    std::map<std::string, std::string> trustCandidates;
};
