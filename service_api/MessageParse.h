// Parsing entry points of the client library.
//
// The current build parses exactly as the protobuf runtime does. The
// first-generation build keeps the size rules of the runtime it was made
// for: an input of more than 64 MiB is refused with the runtime's error line,
// and an input of 32 MiB or more is parsed after the runtime's warning line.
#pragma once

#include <cstddef>
#include <string>

namespace google {
namespace protobuf {
class MessageLite;
}
}  // namespace google

namespace Velmo {
namespace ServiceAPI {

// Sizes of the first generation's limits, in bytes.
constexpr std::size_t kParseTotalBytesLimit = 64u << 20;
constexpr std::size_t kParseWarningThreshold = 32u << 20;

// True when this build applies the size limits above.
bool parseSizeLimited();

// Clears msg, decodes size bytes at data into it and requires it initialized;
// false when the input is malformed, incomplete or refused for its size.
bool parseFromArray(google::protobuf::MessageLite& msg, const void* data, std::size_t size);
bool parseFromString(google::protobuf::MessageLite& msg, const std::string& data);

}  // namespace ServiceAPI
}  // namespace Velmo
