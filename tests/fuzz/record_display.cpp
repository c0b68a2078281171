// Records as JSON values, whatever their shape, through the display forms
// of the record commands and their printing. A record of the wrong shape may
// only end in the JSON library's exceptions, or in std::out_of_range for a
// number that has no value in its field; whatever converts prints without
// failing, bytes that are not UTF-8 included.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "DisplayTransforms.h"

using nlohmann::json;

namespace {

void printed(const json& record)
{
    // recordText and valueText must not throw for any value.
    if (recordText(record).empty() || valueText(record).empty()) {
        std::abort();
    }
}

template <typename Transform>
void display(Transform transform, const json& record)
{
    json shown;
    try {
        shown = transform(record);
    } catch (const json::exception&) {
        return;
    } catch (const std::out_of_range&) {
        return;
    }
    printed(shown);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Invalid UTF-8 in strings is kept as it comes, as the service's bytes are.
    json record;
    try {
        record = json::parse(data, data + size);
    } catch (const json::exception&) {
        // Not JSON: the bytes as one string value of a record.
        record = json::object({{"FileName", std::string(reinterpret_cast<const char*>(data), size)}});
    }
    printed(record);
    display(signatureFileToDisplay, record);
    display(reportEventToDisplay, record);
    display(quarantineItemToDisplay, record);
    display(taskConfigToDisplay, record);
    return 0;
}
