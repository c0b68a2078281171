/*
 * Checks Z85 key texts with libzmq and keeps a connection's CURVE material. This is a czmq
 * certificate built from a Z85 key pair, plus an optional server key stored as text. The object
 * owns its certificate. A copy duplicates the certificate so that each object destroys only its
 * own, and assignment is deleted.
 */
#include "CertificatesInfo.h"

#include <cstring>

#include <zmq.h>

namespace Velmo {
namespace ServiceAPI {

namespace {
// Z85 turns every 5 characters into 4 bytes, so a 40-character key decodes to these 32 bytes.
const std::size_t kKeyBytes = 32;
}

bool isValidZ85Key(const char* text)
{
    if (text == nullptr || std::strlen(text) != CertificatesInfo::KEY_TEXT_LENGTH) {
        return false;
    }
    uint8_t decoded[kKeyBytes];
    // The text's length is already checked here, so a null result from zmq_z85_decode means the
    // characters are not valid Z85.
    return zmq_z85_decode(decoded, text) != nullptr;
}

bool isKeyPair(const char* publicZ85, const char* secretZ85)
{
    if (!isValidZ85Key(publicZ85) || !isValidZ85Key(secretZ85)) {
        return false;
    }
    // 41 zeroed characters hold the 40-character derived key plus its terminator. The comparison
    // below covers only the 40 key characters.
    char derived[CertificatesInfo::KEY_TEXT_LENGTH + 1] = {0};
    const bool same = zmq_curve_public(derived, secretZ85) == 0 &&
                      std::memcmp(derived, publicZ85, CertificatesInfo::KEY_TEXT_LENGTH) == 0;
    // A public key, but not left lying about on the stack.
    for (char& c : derived) {
        *const_cast<volatile char*>(&c) = 0;
    }
    return same;
}

CertificatesInfo::CertificatesInfo() : _certificate(nullptr), _hasServerKey(false)
{
    // The buffer stays zeroed until setServerKey stores a key; getServerKey returns null
    // meanwhile.
    std::memset(_serverKey, 0, sizeof(_serverKey));
}

CertificatesInfo::CertificatesInfo(const CertificatesInfo& other)
    : _certificate(other._certificate != nullptr ? zcert_dup(other._certificate) : nullptr),
      _hasServerKey(other._hasServerKey)
{
    std::memcpy(_serverKey, other._serverKey, sizeof(_serverKey));
}

CertificatesInfo::~CertificatesInfo()
{
    if (_certificate != nullptr) {
        zcert_destroy(&_certificate);
    }
}

int CertificatesInfo::setServerKey(const char* key)
{
    if (key == nullptr) {
        _hasServerKey = false;
        return 0;
    }
    if (std::strlen(key) != KEY_TEXT_LENGTH) {
        return -1;
    }
    // Copies 41 bytes, the 40 checked characters plus the terminator, so _serverKey is always a
    // complete C string.
    std::memcpy(_serverKey, key, KEY_TEXT_LENGTH + 1);
    _hasServerKey = true;
    return 0;
}

int CertificatesInfo::setCertificate(const char* publicZ85, const char* secretZ85)
{
    if (_certificate != nullptr) {
        zcert_destroy(&_certificate);
    }
    // The decoder writes 4 bytes for every 5 characters: only a text of
    // exactly 40 characters fits the 32-byte key.
    if (publicZ85 == nullptr || secretZ85 == nullptr || std::strlen(publicZ85) != KEY_TEXT_LENGTH ||
        std::strlen(secretZ85) != KEY_TEXT_LENGTH) {
        // Only lengths are checked at this point. After a refusal _certificate is null, because
        // the old certificate was already destroyed above.
        return -1;
    }
    uint8_t publicKey[kKeyBytes] = {0};
    uint8_t secretKey[kKeyBytes] = {0};
    zmq_z85_decode(publicKey, publicZ85);
    zmq_z85_decode(secretKey, secretZ85);
    // The new certificate stays owned by this object until the destructor or the next
    // setCertificate call destroys it.
    _certificate = zcert_new_from(publicKey, secretKey);
    return _certificate != nullptr ? 0 : -1;
}

}  // namespace ServiceAPI
}  // namespace Velmo
