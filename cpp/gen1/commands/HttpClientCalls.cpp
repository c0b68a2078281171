// The HTTP client's libcurl calls, made straight to the libcurl the program
// links: nothing to load, nothing that can fail before the first request.
#include "HttpClient.h"

void HttpClient::loadLibrary()
{
}

void HttpClient::releaseLibrary()
{
}

CURL* HttpClient::easyInit()
{
    return curl_easy_init();
}

void HttpClient::easyCleanup()
{
    curl_easy_cleanup(handle);
}

CURLcode HttpClient::easyPerform()
{
    return curl_easy_perform(handle);
}

void HttpClient::setopt(CURLoption option, const char* text)
{
    curl_easy_setopt(handle, option, text);
}

void HttpClient::setopt(CURLoption option, bool value)
{
    curl_easy_setopt(handle, option, static_cast<long>(value));
}

void HttpClient::setopt(CURLoption option, long value)
{
    curl_easy_setopt(handle, option, value);
}

void HttpClient::setopt(CURLoption option, void* data)
{
    curl_easy_setopt(handle, option, data);
}

void HttpClient::setopt(CURLoption option, WriteFunction function)
{
    curl_easy_setopt(handle, option, function);
}

void HttpClient::setopt(CURLoption option, ProgressFunction function)
{
    curl_easy_setopt(handle, option, function);
}
