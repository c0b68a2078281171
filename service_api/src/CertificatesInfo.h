// CURVE material of a connection: the client's key pair and the service's
// public key. With both set the connection is encrypted; otherwise it runs in
// plain mode.
#pragma once

#include <czmq.h>

namespace Velmo {
namespace ServiceAPI {

class CertificatesInfo {
public:
    // Length of a key as Z85 text.
    static const int KEY_TEXT_LENGTH = 40;

    CertificatesInfo();
    CertificatesInfo(const CertificatesInfo& other);
    CertificatesInfo& operator=(const CertificatesInfo&) = delete;
    ~CertificatesInfo();

    // Null clears the key (0); a text that is not 40 characters long is
    // refused (-1) and the previous key is kept.
    int setServerKey(const char* key);

    // Makes the client certificate from two Z85 texts of 40 characters;
    // -1 when no certificate could be made (a certificate held before is
    // gone either way).
    int setCertificate(const char* publicZ85, const char* secretZ85);

    zcert_t* getCertificate() const { return _certificate; }
    const char* getServerKey() const { return _hasServerKey ? _serverKey : nullptr; }

private:
    zcert_t* _certificate;
    bool _hasServerKey;
    char _serverKey[KEY_TEXT_LENGTH + 1];
};

// True when text is exactly 40 characters of Z85 that decode to a 32-byte key.
bool isValidZ85Key(const char* text);

// True when publicZ85 is the public key that belongs to secretZ85 (both valid
// Z85 keys): the public key is derived from the secret one and compared.
bool isKeyPair(const char* publicZ85, const char* secretZ85);

}  // namespace ServiceAPI
}  // namespace Velmo
