// The HTTP client's libcurl calls, made through the libcurl loaded at run
// time.
#include "CurlLibrary.h"
#include "HttpClient.h"

void HttpClient::loadLibrary()
{
    // The CurlLibrary constructor throws when libcurl cannot be loaded; the exception leaves the
    // HttpClient constructor, so the destructor never runs for a client without a library.
    library = new CurlLibrary();
}

void HttpClient::releaseLibrary()
{
    delete library;
    library = nullptr;
}

CURL* HttpClient::easyInit()
{
    return library->easyInit();
}

void HttpClient::easyCleanup()
{
    // The destructor calls this before releaseLibrary, because the cleanup function belongs to the
    // loaded library.
    library->easyCleanup(handle);
}

CURLcode HttpClient::easyPerform()
{
    return library->easyPerform(handle);
}

void HttpClient::setopt(CURLoption option, const char* text)
{
    // Each setopt forwards to the overload of the same value type, with the handle made in the
    // constructor.
    library->setopt(handle, option, text);
}

void HttpClient::setopt(CURLoption option, bool value)
{
    library->setopt(handle, option, value);
}

void HttpClient::setopt(CURLoption option, long value)
{
    library->setopt(handle, option, value);
}

void HttpClient::setopt(CURLoption option, void* data)
{
    library->setopt(handle, option, data);
}

void HttpClient::setopt(CURLoption option, WriteFunction function)
{
    library->setopt(handle, option, function);
}

void HttpClient::setopt(CURLoption option, ProgressFunction function)
{
    library->setopt(handle, option, function);
}
