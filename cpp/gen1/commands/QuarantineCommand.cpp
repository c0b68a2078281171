/*
 * Runs the quarantine actions through CServiceAPI. The show calls fetch text records and print
 * each one with printTextRecord. Restore and delete pass a path to the service and then print the
 * outcome.
 */
#include "QuarantineCommand.h"

#include "CServiceAPI.h"
#include "Console.h"
#include "SystemHelpers.h"
#include "TextRecordPrint.h"

const char* const QuarantineCommand::kLostAndFound = "/usr/local/orvane/lostandfound/";

void QuarantineCommand::showAll()
{
    printItems(api->getQuarantineItems());
}

void QuarantineCommand::showItem(const std::string& path)
{
    printItems(api->getQuarantineItemInfo(path));
}

void QuarantineCommand::restoreQuarantineItemByPath(const std::string& path)
{
    api->restoreQuarantineItem(path);
    // A file_exists result of 0 at the original path is taken to mean the restore succeeded.
    if (file_exists(path) == 0) {
        printLine("File restored");
        return;
    }
    // Only the last path component is searched for in kLostAndFound: "/home/u/a.txt" is looked for
    // as kLostAndFound + "a.txt", and a path without a slash is used whole.
    const std::string::size_type slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (file_exists(kLostAndFound + name) != 0) {
        printLine("The file has not been found in its original location nor in the lostandfound directory, so the "
                  "operation might have failed");
        printLine("File NOT restored");
        return;
    }
    printLine("File moved to the lostandfound directory, because its original location does not exist");
    printLine("File restored");
}

void QuarantineCommand::deleteQuarantineItemByPath(const std::string& path)
{
    // "File deleted" is printed whenever deleteQuarantineItem returns without throwing.
    api->deleteQuarantineItem(path);
    printLine("File deleted");
}

void QuarantineCommand::printItems(const TextRecords& items)
{
    for (const TextRecord& item : items) {
        printTextRecord(item);
    }
}
