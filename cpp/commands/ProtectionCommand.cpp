/*
 * Switches protection features on or off by name and lists the offered ones, all driven by
 * kFeatures. A name is matched against the table, its availability option in the default profile
 * is read, and only then is its enable option written. The first generation uses only the first
 * three rows, so "vpn" and "qz-protection" count as unknown names there.
 */
#include "ProtectionCommand.h"

#include "CServiceAPI.h"
#include "Console.h"
#include "Generation.h"

namespace {

const CServiceAPI::Profile kProfile = Velmo::ServiceAPI::DEFAULT;

struct Feature {
    const char* name;
    const char* listItem;
    const char* enabledKey;
    const char* availableKey;
};

const Feature kFeatures[] = {
    {"av-protection", "'av-protection'", "protection.av.enable", "protection.av.available"},
    {"url-protection", "'url-protection'", "protection.url.malware.enable", "protection.url.malware.available"},
    {"url-filtering", "'url-filtering'", "protection.url.filtering.enable", "protection.url.filtering.available"},
    {"vpn", "'vpn'", "module.vpn.enable", "module.vpn.available"},
    {"qz-protection", "'qz-protection'", "module.qz.enable", "module.qz.available"},
};

// The first generation offers the first three features only.
const std::size_t kFeatureCount = kFirstGeneration ? 3 : sizeof(kFeatures) / sizeof(kFeatures[0]);

// Loops stop here rather than at the end of the array, so the rows past kFeatureCount are never
// read.
const Feature* featuresEnd()
{
    return kFeatures + kFeatureCount;
}

}  // namespace

std::string ProtectionCommand::availableFeatures()
{
    std::string list;
    for (const Feature* feature = kFeatures; feature != featuresEnd(); ++feature) {
        if (api->getBool(kProfile, feature->availableKey)) {
            // The separator is " ,", with the blank before the comma. Two offered features give
            // "['av-protection' ,'url-protection']", and none gives "[]".
            if (!list.empty()) {
                list += " ,";
            }
            list += feature->listItem;
        }
    }
    return "[" + list + "]";
}

void ProtectionCommand::enable(const std::string& name)
{
    switchFeature(name, true);
}

void ProtectionCommand::disable(const std::string& name)
{
    switchFeature(name, false);
}

void ProtectionCommand::switchFeature(const std::string& name, bool value)
{
    for (const Feature* feature = kFeatures; feature != featuresEnd(); ++feature) {
        // The match is exact and case-sensitive. A name that matches no row returns without
        // printing anything.
        if (name == feature->name) {
            setFeature(name, feature->availableKey, feature->enabledKey, value);
            return;
        }
    }
}

void ProtectionCommand::setFeature(const std::string& name, const std::string& availableKey,
                                   const std::string& enabledKey, bool value)
{
    // When the feature is not offered, the enable option is left untouched and only the refusal is
    // printed.
    if (api->getBool(kProfile, availableKey)) {
        api->setBool(kProfile, enabledKey, value);
        const std::string status = value ? green("ENABLED") : red("DISABLED");
        printLine(name + ": " + bold(status));
    } else {
        printLine(name + " " + red(bold("NOT AVAILABLE")));
    }
}
