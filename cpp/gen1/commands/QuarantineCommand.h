// "--quarantine" of the first generation: the items in quarantine, one item
// by the path it had, and restoring or deleting an item by that path.
#pragma once

#include <string>

#include "TextRecord.h"

class CServiceAPI;

class QuarantineCommand {
public:
    // Where the agent puts a restored file whose original folder is gone.
    static const char* const kLostAndFound;

    explicit QuarantineCommand(CServiceAPI* api) : api(api) {}

    void showAll();
    void showItem(const std::string& path);
    // Asks for the restore, then tells where the file is: at its original
    // path, in the lostandfound folder, or nowhere to be seen.
    void restoreQuarantineItemByPath(const std::string& path);
    void deleteQuarantineItemByPath(const std::string& path);
    void printItems(const TextRecords& items);

private:
    CServiceAPI* api;
};
