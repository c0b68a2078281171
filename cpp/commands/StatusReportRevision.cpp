// How the report reads the service's module records: a JSON array of
// records with "Name" (text) and "Status" (boolean).
#include "StatusReport.h"

#include "CServiceAPI.h"

bool StatusReport::getModuleStatusByName(const std::string& name)
{
    const nlohmann::json modules = api->getModuleStatus();
    for (const nlohmann::json& module : modules) {
        if (module.at("Name").get<std::string>() == name) {
            return module.at("Status").get<bool>();
        }
    }
    return false;
}
