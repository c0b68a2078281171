// Records as JSON values, whatever their shape, through the display forms
// of the record commands and their printing. A record of the wrong shape may
// only end in the JSON library's exceptions, or in std::out_of_range for a
// number that has no value in its field; whatever converts prints without
// failing, bytes that are not UTF-8 included, and without any control
// character left raw.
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

// A control character that reaches the terminal raw: C0 (but the line ends
// of the indented form), DEL, or C1 in UTF-8.
bool hasRawControl(const std::string& text, bool lineEnds)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        const bool c1 = byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        if ((byte < 0x20 && !(lineEnds && byte == '\n')) || byte == 0x7F || c1) {
            return true;
        }
    }
    return false;
}

void printed(const json& record)
{
    // recordText and valueText must not throw for any value, and their text
    // carries no control character raw.
    const std::string indented = recordText(record);
    const std::string oneLine = valueText(record);
    if (indented.empty() || oneLine.empty() || hasRawControl(indented, true) || hasRawControl(oneLine, false)) {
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
