/*
 * Throws a failure in the form of the build's generation; kFirstGeneration is a compile-time
 * constant, so only one throw of each function is compiled.
 */
#include "Failure.h"

#include "CException.h"
#include "Generation.h"

void raiseFailure(const char* text, const std::string& context)
{
    if constexpr (kFirstGeneration) {
        throw text;
    } else {
        throw CApiException(text, context);
    }
}

void raiseCallFailure(const std::string& error, const std::string& context)
{
    if constexpr (kFirstGeneration) {
        throw error;
    } else {
        throw CApiException(error, context);
    }
}
