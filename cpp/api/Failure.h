// How the tool raises a failure of the connection or of a remote call. The
// current generation throws CApiException with the message and its context
// (service and operation joined by a dot; empty for the connection); the
// first generation throws plain texts and knows no context.
#pragma once

#include <string>

// A failure with a fixed text of the tool ("Connection timeout", "Can't
// perform the request", ...): in the first generation the text itself is
// thrown as a character-string pointer, so it must live as long as the
// program.
[[noreturn]] void raiseFailure(const char* text, const std::string& context);

// A failure with the error text of a request (the service's or the client's,
// possibly empty): in the first generation thrown as a std::string.
[[noreturn]] void raiseCallFailure(const std::string& error, const std::string& context);
