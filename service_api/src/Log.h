// The library's log lines go through czmq's log calls. Where the lines can
// reach nobody (no stream, or the null device) the calls are skipped: czmq
// would still format and stamp every line, a good part of a call's time.
#pragma once

#include <atomic>

#include <czmq.h>

namespace Velmo {
namespace ServiceAPI {

std::atomic<bool>& logLinesWanted();

}  // namespace ServiceAPI
}  // namespace Velmo

#define VESK_LOG(level, ...)                                                        \
    do {                                                                            \
        if (::Velmo::ServiceAPI::logLinesWanted().load(std::memory_order_relaxed)) { \
            level(__VA_ARGS__);                                                     \
        }                                                                           \
    } while (0)

#define VESK_DEBUG(...) VESK_LOG(zsys_debug, __VA_ARGS__)
#define VESK_INFO(...) VESK_LOG(zsys_info, __VA_ARGS__)
#define VESK_WARNING(...) VESK_LOG(zsys_warning, __VA_ARGS__)
#define VESK_ERROR(...) VESK_LOG(zsys_error, __VA_ARGS__)
