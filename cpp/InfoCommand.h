// "--info": what the agent's service knows about the installed product, in
// three blocks read afresh from the service: product information, module
// states and interception settings.
#pragma once

#include <string>

class CServiceAPI;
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

private:
    CServiceAPI* api;
    ModulesCommand* modules;
};
