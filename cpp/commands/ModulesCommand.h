// The "Modules status" block of "--info": whether each module is offered and
// switched on.
#pragma once

#include <string>

class CServiceAPI;

class ModulesCommand {
public:
    explicit ModulesCommand(CServiceAPI* api) : api(api) {}

    void printModulesStatus();
    // "<label right-aligned to 15>: Status '<status>'"; both options are read.
    void printModuleLine(const std::string& label, const std::string& availableKey, const std::string& enabledKey);

private:
    CServiceAPI* api;
};
