// "--enable" and "--disable": switch one protection feature on or off, when
// the product offers it; and the list of the features it offers.
#pragma once

#include <string>

class CServiceAPI;

class ProtectionCommand {
public:
    explicit ProtectionCommand(CServiceAPI* api) : api(api) {}

    // "['av-protection' ,'vpn']": the offered features, quoted, in table
    // order (the first generation's usage text names them from a fixed text).
    std::string availableFeatures();
    // Unknown names do nothing at all.
    void enable(const std::string& name);
    void disable(const std::string& name);
    // Writes enabledKey when availableKey is on, and reports the outcome.
    void setFeature(const std::string& name, const std::string& availableKey, const std::string& enabledKey,
                    bool value);

private:
    void switchFeature(const std::string& name, bool value);

    CServiceAPI* api;
};
