#pragma once

#include <string>

// printf-style formatting into a string through a fixed buffer: a result
// longer than the buffer is cut (4,095 characters; 1,023 in the
// first-generation build). Safe to call from any thread.
std::string formatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
