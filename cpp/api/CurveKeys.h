// The CURVE keys of the connection to the agent's service: the service's
// public key and the client's key pair, as 40-character Z85 texts.
//
// Each key comes from its environment variable when that is set, and
// otherwise from the key built into the tool. A variable that is set but
// does not hold a valid key is an error (the tool never falls back to plain
// mode), and so is a client public key that does not belong to the client
// secret key. Key values are never printed or logged.
#pragma once

#include <iosfwd>
#include <string>

struct CurveKeys {
    std::string serverPublic;
    std::string clientPublic;
    std::string clientSecret;

    ~CurveKeys();
};

extern const char* const VESK_SERVER_PUBLIC_KEY_VAR;  // "VESK_SERVER_PUBLIC_KEY"
extern const char* const VESK_CLIENT_PUBLIC_KEY_VAR;  // "VESK_CLIENT_PUBLIC_KEY"
extern const char* const VESK_CLIENT_SECRET_KEY_VAR;  // "VESK_CLIENT_SECRET_KEY"

// Fills keys; false after writing to err which variable is invalid, or that
// the client's public and secret keys are not one pair.
bool loadCurveKeys(CurveKeys& keys, std::ostream& err);
