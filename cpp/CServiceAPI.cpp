#include "CServiceAPI.h"

#include <iostream>
#include <new>
#include <sstream>

#include <unistd.h>

#include "CException.h"
#include "CurveKeys.h"

using Velmo::ServiceAPI::CertificatesInfo;
using Velmo::ServiceAPI::ClientContext;
using Velmo::ServiceAPI::ServiceAPIClient;

CServiceAPI::CServiceAPI(bool waitForConnection) : _client(nullptr), _nullStream(nullptr)
{
    connect();
    if (!waitForConnection) {
        return;
    }
    int counter = CONNECTION_CHECKS;
    do {
        if (_client->connectionState() == ClientContext::CONNECTED) {
            return;
        }
        usleep(CONNECTION_CHECK_INTERVAL_US);
        --counter;
    } while (counter >= 0);
    disconnect();
    fail("Connection timeout");
}

CServiceAPI::~CServiceAPI()
{
    if (_client != nullptr) {
        disconnect();
    }
}

void CServiceAPI::fail(const char* message)
{
#ifdef VESK_GEN1
    throw message;
#else
    throw CApiException(message, "");
#endif
}

std::string CServiceAPI::clientIdentity()
{
    std::ostringstream identity;
#ifdef VESK_GEN1
    identity << "vesk-tool-" << getpid();
#else
    identity << "vesk-client-api-" << getpid();
#endif
    return identity.str();
}

bool CServiceAPI::connect()
{
    _nullStream = std::fopen("/dev/null", "w");
    ServiceAPIClient::setOutputStream(_nullStream);

    CurveKeys keys;
    if (!loadCurveKeys(keys, std::cerr)) {
        disconnect();
        fail("Create service connection error");
    }
    CertificatesInfo certificates;
    certificates.setServerKey(keys.serverPublic.c_str());
    certificates.setCertificate(keys.clientPublic.c_str(), keys.clientSecret.c_str());

    _client = new (std::nothrow) ServiceAPIClient(clientIdentity(), certificates);
    if (_client == nullptr) {
        disconnect();
        fail("Create service connection error");
    }
    _client->addConnectionStateListener(this);
    return true;
}

void CServiceAPI::disconnect()
{
    if (_client != nullptr) {
        _client->removeConnectionStateListener(this);
        delete _client;
        _client = nullptr;
    }
    ServiceAPIClient::setOutputStream(nullptr);
    if (_nullStream != nullptr) {
        std::fclose(_nullStream);
        _nullStream = nullptr;
    }
}
