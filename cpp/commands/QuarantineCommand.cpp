/*
 * Fetches quarantine items by state ("QUARANTINED" or "EXCLUDED") or by name and discard
 * information, and prints each item's display form followed by a blank line.
 */
#include "QuarantineCommand.h"

#include "CServiceAPI.h"
#include "Console.h"
#include "DisplayTransforms.h"

void QuarantineCommand::showAll()
{
    printItems(api->getQuarantineItems("QUARANTINED"));
}

void QuarantineCommand::showRestored()
{
    printItems(api->getQuarantineItems("EXCLUDED"));
}

void QuarantineCommand::showItem(const std::string& name, const nlohmann::json& discardInfo)
{
    printItems(api->getQuarantineItemInfo(name, discardInfo));
}

void QuarantineCommand::printItems(const nlohmann::json& items)
{
    for (const nlohmann::json& item : items) {
        printLine(recordText(quarantineItemToDisplay(item)));
        printLine("");
    }
}
