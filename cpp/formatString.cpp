/*
 * Formats printf-style text into a zeroed stack buffer and returns it, cut to 1023 characters when
 * VESK_GEN1 is defined and to 4095 otherwise.
 */
#include "formatString.h"

#include <cstdarg>
#include <cstdio>

namespace {
#ifdef VESK_GEN1
const int kBufferSize = 1024;
#else
const int kBufferSize = 4096;
#endif
}  // namespace

std::string formatString(const char* format, ...)
{
    char buffer[kBufferSize] = {0};
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    return std::string(buffer);
}
