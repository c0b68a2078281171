/*
 * Wraps MessageLite parsing so that callers can pass a size_t length. parseFromString forwards to
 * parseFromArray. In VESK_GEN1 builds, parseFromArray first applies the size rules. It then
 * refuses sizes above INT_MAX, and finally hands the bytes to ParseFromArray.
 */
#include "MessageParse.h"

#include <climits>

#include <google/protobuf/message_lite.h>
#include <google/protobuf/stubs/logging.h>

namespace Velmo {
namespace ServiceAPI {

// Fixed at compile time by VESK_GEN1; there is no runtime switch.
bool parseSizeLimited()
{
#ifdef VESK_GEN1
    return true;
#else
    return false;
#endif
}

bool parseFromArray(google::protobuf::MessageLite& msg, const void* data, std::size_t size)
{
    if (parseSizeLimited()) {
        // The limit is exclusive, so exactly 64 MiB still parses. Clearing on refusal means the
        // caller never sees fields left over from an earlier parse.
        if (size > kParseTotalBytesLimit) {
            GOOGLE_LOG(ERROR) << "A protocol message was rejected because it was too big (more than "
                              << kParseTotalBytesLimit
                              << " bytes).  To increase the limit (or to disable these warnings), see "
                                 "CodedInputStream::SetTotalBytesLimit() in "
                                 "google/protobuf/io/coded_stream.h.";
            msg.Clear();
            return false;
        }
        // The threshold is inclusive: exactly 32 MiB logs the warning, and parsing still goes
        // ahead.
        if (size >= kParseWarningThreshold) {
            GOOGLE_LOG(WARNING) << "Reading dangerously large protocol message.  If the message turns out "
                                   "to be larger than "
                                << kParseTotalBytesLimit
                                << " bytes, parsing will be halted for security reasons.  To increase the "
                                   "limit (or to disable these warnings), see "
                                   "CodedInputStream::SetTotalBytesLimit() in "
                                   "google/protobuf/io/coded_stream.h.";
        }
    }
    // ParseFromArray takes an int length, so larger sizes are refused here with the same clearing
    // rather than being cut short by the cast.
    if (size > static_cast<std::size_t>(INT_MAX)) {
        msg.Clear();
        return false;
    }
    return msg.ParseFromArray(data, static_cast<int>(size));
}

bool parseFromString(google::protobuf::MessageLite& msg, const std::string& data)
{
    return parseFromArray(msg, data.data(), data.size());
}

}  // namespace ServiceAPI
}  // namespace Velmo
