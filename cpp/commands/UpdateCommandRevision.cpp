// The signature files as the current protocol revision lists them: JSON
// records, whose values are printed in JSON notation.
#include "UpdateCommand.h"

#include "CServiceAPI.h"
#include "Console.h"
#include "DisplayTransforms.h"

void UpdateCommand::printSignatureFiles()
{
    const nlohmann::json files = api->getCurrentFilesInfo();
    for (const nlohmann::json& file : files) {
        const nlohmann::json display = signatureFileToDisplay(file);
        printLine("{");
        printLine("  file: " + valueText(display.at("file")));
        printLine("  fileId: " + valueText(display.at("fileId")));
        printLine("  datetime: " + valueText(display.at("datetime")));
        printLine("  hash: " + valueText(display.at("hash")));
        printLine("  type: " + valueText(display.at("type")));
        const bool updated = display.at("updated").get<bool>();
        printLine("  updated: " + (updated ? bold(green("true")) : bold(red("false"))));
        printLine("}");
    }
}
