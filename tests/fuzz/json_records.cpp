// A JSON text as a "--qid" file (or a record the tool builds) brings it to
// the adapters that fill argument messages: the quarantine item's discard
// information, a signature-file entry and a scheduler task. Bad input may
// only end in the JSON library's exceptions, InvalidEnumValue or the
// scheduler's "NOT IMPLEMENTED"; a task that was filled converts back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>

#include <nlohmann/json.hpp>

#include "JsonAdapters.h"

using nlohmann::json;
using namespace Velmo::ServiceAPI;

namespace {

template <typename F>
void tolerated(F&& f)
{
    try {
        f();
    } catch (const std::exception&) {
    } catch (const char* text) {
        if (std::string(text) != "NOT IMPLEMENTED") {
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const json value = json::parse(data, data + size, nullptr, false);
    if (value.is_discarded()) {
        return 0;
    }
    tolerated([&] {
        MsgArgsQuarantineItem item;
        fromJson(std::string(), value, &item);
    });
    tolerated([&] {
        MsgArgsSignatureFilesInfo_SignatureInfoEntry entry;
        fromJson(value, &entry);
    });
    tolerated([&] {
        MsgArgsSchedulerTaskConfig task;
        fromJson(value, &task);
        // A task that was filled whole converts back to JSON and in again.
        const json back = toJson(task);
        MsgArgsSchedulerTaskConfig again;
        fromJson(back, &again);
        if (again.SerializePartialAsString() != task.SerializePartialAsString()) {
            std::abort();
        }
    });
    return 0;
}
