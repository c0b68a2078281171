// The "Modules status" block of "--info": whether each module is offered and
// switched on.
#pragma once

#include <string>

class CServiceAPI;

// A line of a block that tells, per module or feature, whether the product
// offers it and whether it is switched on: the label and the two options.
struct AvailabilityRow {
    const char* label;
    const char* availableKey;
    const char* enabledKey;
};

class ModulesCommand {
public:
    explicit ModulesCommand(CServiceAPI* api) : api(api) {}

    void printModulesStatus();
    // "<label right-aligned to 15>: Status '<status>'"; both options are read.
    void printModuleLine(const std::string& label, const std::string& availableKey, const std::string& enabledKey);

private:
    CServiceAPI* api;
};
