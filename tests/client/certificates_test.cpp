/*
 * Tests the client's key material. CertificatesInfo holds a 40-character server key and a
 * certificate built from a client key pair, and copies carry their own certificate. Z85 key texts
 * are checked for length and alphabet. loadCurveKeys takes built-in keys, replaced by environment
 * variables, and names a bad variable without echoing its value.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "CertificatesInfo.h"
#include "CurveKeys.h"
#include "FakeAgentService.h"

using namespace Velmo::ServiceAPI;

namespace {
// Fixed Z85 texts used as the client's key pair. VariablesReplaceTheBuiltInKeys expects the
// built-in client public key to equal kClientPublic.
const char* const kClientPublic = "OTl>K+Bi(iey{(Ihbcol2O4n}JSsF^qf)Ln7ObO[";
const char* const kClientSecret = "a1Z$<L.FYPWO]1pIZF68:O>f)jfyJp8+.T4/+DTl";
}  // namespace

TEST(CertificatesInfo, ServerKeyIsExactlyFortyCharactersOrCleared)
{
    CertificatesInfo info;
    EXPECT_EQ(info.getServerKey(), nullptr);
    ASSERT_EQ(info.setServerKey(vesk_test::FAKE_SERVER_PUBLIC_KEY), 0);
    EXPECT_STREQ(info.getServerKey(), vesk_test::FAKE_SERVER_PUBLIC_KEY);

    // 39 and 41 characters bracket the required 40. A refused key returns -1 and keeps the stored
    // one.
    const std::string tooShort(39, 'a'), tooLong(41, 'a');
    EXPECT_EQ(info.setServerKey(tooShort.c_str()), -1);
    EXPECT_EQ(info.setServerKey(tooLong.c_str()), -1);
    EXPECT_STREQ(info.getServerKey(), vesk_test::FAKE_SERVER_PUBLIC_KEY) << "a refused key keeps the previous one";

    // Null clears the key and counts as success.
    EXPECT_EQ(info.setServerKey(nullptr), 0);
    EXPECT_EQ(info.getServerKey(), nullptr);
}

TEST(CertificatesInfo, CertificateFromAKeyPairAndCopiesOwnTheirOwn)
{
    CertificatesInfo info;
    EXPECT_EQ(info.getCertificate(), nullptr);
    ASSERT_EQ(info.setCertificate(kClientPublic, kClientSecret), 0);
    ASSERT_NE(info.getCertificate(), nullptr);
    EXPECT_STREQ(zcert_public_txt(info.getCertificate()), kClientPublic);
    EXPECT_STREQ(zcert_secret_txt(info.getCertificate()), kClientSecret);

    info.setServerKey(vesk_test::FAKE_SERVER_PUBLIC_KEY);
    CertificatesInfo copy(info);
    // The copy holds a different certificate object with the same key text, plus the same server
    // key.
    EXPECT_NE(copy.getCertificate(), info.getCertificate());
    EXPECT_STREQ(zcert_public_txt(copy.getCertificate()), kClientPublic);
    EXPECT_STREQ(copy.getServerKey(), vesk_test::FAKE_SERVER_PUBLIC_KEY);
}

TEST(CertificatesInfo, KeyTextsThatDoNotFitAKeyMakeNoCertificate)
{
    // The decoder writes 4 bytes per 5 characters: a longer text would
    // overflow the 32-byte key.
    const std::string longText = std::string(kClientPublic) + "abcde";
    CertificatesInfo info;
    ASSERT_EQ(info.setCertificate(kClientPublic, kClientSecret), 0);
    EXPECT_EQ(info.setCertificate(longText.c_str(), kClientSecret), -1);
    // A refused key pair also clears the certificate that was set before it.
    EXPECT_EQ(info.getCertificate(), nullptr);
    EXPECT_EQ(info.setCertificate(kClientPublic, nullptr), -1);
}

TEST(Z85Keys, Validation)
{
    EXPECT_TRUE(isValidZ85Key(kClientPublic));
    EXPECT_FALSE(isValidZ85Key(nullptr));
    EXPECT_FALSE(isValidZ85Key(""));
    EXPECT_FALSE(isValidZ85Key(std::string(39, 'a').c_str()));
    EXPECT_FALSE(isValidZ85Key(std::string(45, 'a').c_str()));
    std::string badCharacter = kClientPublic;
    badCharacter[10] = '"';  // not in the Z85 alphabet
    EXPECT_FALSE(isValidZ85Key(badCharacter.c_str()));
}

class CurveKeySettings : public ::testing::Test {
protected:
    // Cleared before and after each test so key variables from the environment or another test
    // never leak in or out.
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    static void clear()
    {
        unsetenv(VESK_SERVER_PUBLIC_KEY_VAR);
        unsetenv(VESK_CLIENT_PUBLIC_KEY_VAR);
        unsetenv(VESK_CLIENT_SECRET_KEY_VAR);
    }
};

TEST_F(CurveKeySettings, BuiltInKeysMatchTheFakeServiceAndFormAKeyPair)
{
    CurveKeys keys;
    std::ostringstream err;
    ASSERT_TRUE(loadCurveKeys(keys, err));
    EXPECT_TRUE(err.str().empty());
    EXPECT_EQ(keys.serverPublic, vesk_test::FAKE_SERVER_PUBLIC_KEY);
    // The client's public key is the one that belongs to its secret key.
    uint8_t secret[32];
    // Decodes the built-in secret to its 32 bytes and re-encodes them to text, then derives the
    // public key from that text. This checks the secret decodes and that the pair belongs
    // together.
    ASSERT_NE(zmq_z85_decode(secret, keys.clientSecret.c_str()), nullptr);
    char derived[41];
    char secretText[41];
    zmq_z85_encode(secretText, secret, 32);
    ASSERT_EQ(zmq_curve_public(derived, secretText), 0);
    EXPECT_EQ(keys.clientPublic, derived);
}

TEST_F(CurveKeySettings, VariablesReplaceTheBuiltInKeys)
{
    setenv(VESK_SERVER_PUBLIC_KEY_VAR, vesk_test::OTHER_PUBLIC_KEY, 1);
    CurveKeys keys;
    std::ostringstream err;
    ASSERT_TRUE(loadCurveKeys(keys, err));
    EXPECT_EQ(keys.serverPublic, vesk_test::OTHER_PUBLIC_KEY);
    EXPECT_EQ(keys.clientPublic, kClientPublic);
}

TEST_F(CurveKeySettings, AnInvalidVariableIsNamedButItsValueNeverShown)
{
    const struct {
        const char* variable;
        const char* value;
    } cases[] = {
        {VESK_SERVER_PUBLIC_KEY_VAR, "short-secret-value"},
        {VESK_CLIENT_PUBLIC_KEY_VAR, ""},
        {VESK_CLIENT_SECRET_KEY_VAR, "XI=5h>KgXFOIKsa+3T)bt1@7rx[iE$ZPcS)p*r=R-too-long"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variable);
        clear();
        setenv(c.variable, c.value, 1);
        CurveKeys keys;
        std::ostringstream err;
        EXPECT_FALSE(loadCurveKeys(keys, err));
        EXPECT_NE(err.str().find(c.variable), std::string::npos) << err.str();
        // Skipped for the empty value, because find("") matches at position 0 of any text.
        if (*c.value != '\0') {
            EXPECT_EQ(err.str().find(c.value), std::string::npos) << "the value must not be shown";
        }
    }
}
