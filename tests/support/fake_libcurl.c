/* A libcurl.so that lacks curl_easy_perform: a library that is found but
 * cannot be used. */
void* curl_easy_init(void)
{
    return 0;
}

void curl_easy_cleanup(void* handle)
{
    (void)handle;
}

int curl_easy_setopt(void* handle, int option, ...)
{
    (void)handle;
    (void)option;
    return 0;
}
