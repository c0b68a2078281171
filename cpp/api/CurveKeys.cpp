/*
 * Loads the three CURVE keys for the service connection and checks that the two client keys form
 * one pair. Each key comes from its environment variable, or from a built-in key put together from
 * four text pieces. loadCurveKeys checks every variable before it returns, so each invalid one is
 * reported. The CurveKeys destructor overwrites the client secret.
 */
#include "CurveKeys.h"

#include <cstdlib>
#include <ostream>

#include "CertificatesInfo.h"

const char* const VESK_SERVER_PUBLIC_KEY_VAR = "VESK_SERVER_PUBLIC_KEY";
const char* const VESK_CLIENT_PUBLIC_KEY_VAR = "VESK_CLIENT_PUBLIC_KEY";
const char* const VESK_CLIENT_SECRET_KEY_VAR = "VESK_CLIENT_SECRET_KEY";

namespace {

// The built-in keys are put together at run time from their pieces.
std::string assemble(const char* const pieces[4])
{
    std::string key;
    // Pieces are joined from the last to the first, so pieces {"a","b","c","d"} would give "dcba".
    for (int i = 3; i >= 0; --i) {
        key += pieces[i];
    }
    return key;
}

const char* const kServerPublic[4] = {"dzQ[", "SY!YPPo$@&!", "3jmNXoNCa8obgs>pk", "RM^Ra++a"};
const char* const kClientPublic[4] = {"ObO[", "JSsF^qf)Ln7", "iey{(Ihbcol2O4n}", "OTl>K+Bi("};
const char* const kClientSecret[4] = {"DTl", "f)jfyJp8+.T4/+", "O]1pIZF68:O>", "a1Z$<L.FYPW"};

bool loadKey(std::string& key, const char* variable, const char* const builtIn[4], std::ostream& err)
{
    const char* value = std::getenv(variable);
    // An unset variable falls back to the built-in key. A set variable is never replaced by the
    // built-in key, even when it is rejected.
    if (value == nullptr) {
        key = assemble(builtIn);
        return true;
    }
    if (!Velmo::ServiceAPI::isValidZ85Key(value)) {
        err << "vesk-tool: " << variable << " is not a valid 40-character Z85 key" << std::endl;
        return false;
    }
    key = value;
    return true;
}

void wipe(std::string& text)
{
    // Each write goes through a volatile lvalue, so the compiler cannot drop the zeroing even
    // though the string is destroyed right after.
    for (char& c : text) {
        *const_cast<volatile char*>(&c) = 0;
    }
}

}  // namespace

CurveKeys::~CurveKeys()
{
    wipe(clientSecret);
}

bool loadCurveKeys(CurveKeys& keys, std::ostream& err)
{
    bool ok = loadKey(keys.serverPublic, VESK_SERVER_PUBLIC_KEY_VAR, kServerPublic, err);
    // The call comes before "&& ok", so every loadKey runs and reports its variable even after an
    // earlier failure.
    ok = loadKey(keys.clientPublic, VESK_CLIENT_PUBLIC_KEY_VAR, kClientPublic, err) && ok;
    ok = loadKey(keys.clientSecret, VESK_CLIENT_SECRET_KEY_VAR, kClientSecret, err) && ok;
    // The pair is checked only when all three keys loaded, so a bad variable is never reported
    // twice.
    if (ok && !Velmo::ServiceAPI::isKeyPair(keys.clientPublic.c_str(), keys.clientSecret.c_str())) {
        // Either variable alone pairs it with the other built-in key: the
        // service would refuse the handshake without saying why.
        err << "vesk-tool: " << VESK_CLIENT_PUBLIC_KEY_VAR << " and " << VESK_CLIENT_SECRET_KEY_VAR
            << " are not one key pair (set both, from the same pair)" << std::endl;
        ok = false;
    }
    return ok;
}
