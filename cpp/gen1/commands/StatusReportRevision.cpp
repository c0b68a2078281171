// How the report reads the service's module records in the first
// generation: text maps whose "Status" reads "1" for a module that is up.
#include "StatusReport.h"

#include "CServiceAPI.h"

bool StatusReport::getModuleStatusByName(const std::string& name)
{
    for (const TextRecord& module : api->getModuleStatus()) {
        const auto moduleName = module.find("Name");
        if (moduleName != module.end() && moduleName->second == name) {
            const auto status = module.find("Status");
            return status != module.end() && status->second == "1";
        }
    }
    return false;
}
