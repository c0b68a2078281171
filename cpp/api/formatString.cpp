/*
 * Formats with vsnprintf into a zeroed stack buffer whose size depends on the build generation,
 * then copies the terminated text out.
 */
#include "formatString.h"

#include <cstdarg>
#include <cstdio>

#include "Generation.h"

namespace {
constexpr int kBufferSize = kFirstGeneration ? 1024 : 4096;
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
