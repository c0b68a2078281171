#include "DispatchRows.h"

#include <cstddef>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "ArgsParse.h"
#include "Console.h"
#include "QuarantineCommand.h"
#include "SchedulerCommand.h"

namespace {

// A discard-information file holds a few members. One far larger or deeper
// is refused before it can take the memory or the stack (copying a nested
// value recurses once per level).
const std::size_t kDiscardInfoMaxBytes = 1024 * 1024;
const int kDiscardInfoMaxLevels = 128;

// The discard information of an item, as a JSON file. Anything but a regular
// file reads as the empty text, which the parser refuses.
nlohmann::json readDiscardInfo(const std::string& path)
{
    const std::string text = readFile(path, kDiscardInfoMaxBytes + 1);
    if (text.size() > kDiscardInfoMaxBytes) {
        throw std::runtime_error("Discard-information file larger than 1 MiB: " + path);
    }
    // The parser counts the outermost object or array as depth 0.
    return nlohmann::json::parse(text, [&path](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
        const bool opens =
            event == nlohmann::json::parse_event_t::object_start || event == nlohmann::json::parse_event_t::array_start;
        if (opens && depth >= kDiscardInfoMaxLevels) {
            throw std::runtime_error("Discard-information file nested deeper than 128 levels: " + path);
        }
        return true;
    });
}

}  // namespace

bool runSchedulerRow(CServiceAPI* api)
{
    if (!ArgsParse::hasOption("--scheduler") || !ArgsParse::hasOption("--listTasks")) {
        return false;
    }
    SchedulerCommand command(api);
    command.listTasks();
    return true;
}

void runQuarantineRow(CServiceAPI* api)
{
    QuarantineCommand command(api);
    if (ArgsParse::hasOption("--showall")) {
        command.showAll();
    } else if (ArgsParse::hasOption("--restored")) {
        command.showRestored();
    } else if (ArgsParse::hasOption("--getItem")) {
        if (ArgsParse::hasOption("--qid")) {
            command.showItem("", readDiscardInfo(ArgsParse::getOption("--qid", "")));
        } else {
            command.showItem(ArgsParse::getOption("--getItem", ""), nlohmann::json());
        }
    }
}
