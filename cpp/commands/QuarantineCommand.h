// "--quarantine": the items the service keeps in quarantine, the restored
// ones, and the items that match a name or a discard information.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

class CServiceAPI;

class QuarantineCommand {
public:
    explicit QuarantineCommand(CServiceAPI* api) : api(api) {}

    void showAll();
    void showRestored();
    // The name is sent when it is not empty, the discard information
    // ("Size", "Crc32", "Hash") when it is not empty.
    void showItem(const std::string& name, const nlohmann::json& discardInfo);
    // Each item in its display form, followed by an empty line.
    void printItems(const nlohmann::json& items);

private:
    CServiceAPI* api;
};
