// "--info": what the agent's service knows about the installed product, in
// three blocks read afresh from the service: product information, module
// states (in the first generation: product features) and interception
// settings.
#pragma once

#include <string>

#include "CServiceAPI.h"

class ModulesCommand;

class InfoCommand {
public:
    InfoCommand(CServiceAPI* api, ModulesCommand* modules) : api(api), modules(modules) {}

    void printInfo();
    void printProductInfo();
    void printModulesStatus();
    void printInterceptionConfig();
    // The label and the bold value: fixedValue when it is not empty, else
    // "ON"/"OFF" from the bool option key.
    void printConfigLine(const std::string& label, const std::string& key, const std::string& fixedValue);

    // The first generation's "Product features" block: one line per feature,
    // "ON"/"OFF" when the product offers it, else "(not available)" without
    // reading the enabled option.
    void printProductFeatures();
    void printFeatureStatus(const std::string& label, const std::string& availableKey, const std::string& enabledKey);

private:
    static constexpr CServiceAPI::Profile kProfile = Velmo::ServiceAPI::DEFAULT;

    // The lines of the "Product Info" block that differ between the
    // generations (InfoCommandRevision.cpp): the product name line, and the
    // machine id line after the country.
    void printProductName();
    void printMachineId();

    CServiceAPI* api;
    ModulesCommand* modules;
};
