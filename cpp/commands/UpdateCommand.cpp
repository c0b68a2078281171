#include "UpdateCommand.h"

#include <dirent.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <type_traits>

#include <Poco/DateTime.h>
#include <Poco/DateTimeParser.h>
#include <Poco/StringTokenizer.h>

#include "CServiceAPI.h"
#include "Console.h"
#include "TextForms.h"
#include "formatString.h"

namespace {

// A directory listing of scandir, released however the caller leaves.
class DirectoryEntries {
public:
    explicit DirectoryEntries(const std::string& directory)
        : count(scandir(directory.c_str(), &entries, nullptr, alphasort))
    {
    }
    ~DirectoryEntries()
    {
        for (int i = 0; i < count; ++i) {
            std::free(entries[i]);
        }
        std::free(entries);
    }
    DirectoryEntries(const DirectoryEntries&) = delete;
    DirectoryEntries& operator=(const DirectoryEntries&) = delete;

    struct dirent** entries = nullptr;
    const int count;  // -1 when the directory cannot be listed
};

// The values of a signature file in the record the facade sends: JSON values
// in the current generation, decimal and "true"/"false" texts in the first
// (whose id keeps the token as written).
template <typename R>
void fillRecord(R& record, const std::string& path, bool full, int64_t utcTime, const std::string& hash,
                const std::string& id)
{
    record["filepath"] = path;
    record["filehash"] = hash;
    if constexpr (std::is_same<R, TextRecord>::value) {
        record["isfull"] = full ? "true" : "false";
        record["filedatetime"] = formatString("%ld", static_cast<long>(utcTime));
        record["fileid"] = id;
    } else {
        record["isfull"] = full;
        record["filedatetime"] = utcTime;
        record["fileid"] = std::atol(id.c_str());
    }
}

// True when token is exactly length decimal digits.
bool isDigits(const std::string& token, std::string::size_type length)
{
    return token.size() == length && token.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

void UpdateCommand::updateNow(bool force)
{
    printLine(std::string("Performing an on-demand update ...") + (force ? " (force full update)" : "") + "\n");
    api->updateNow(force);
}

void UpdateCommand::showSignatureFilesInfo()
{
    printLine(underline("Current signatures file info") + "\n");
    const uint64_t lastUpdate = api->getInt(Velmo::ServiceAPI::DEFAULT, "update.lastupdate.datetime");
    const std::string lastUpdateText = formatUtcDateTime(lastUpdate);
    printLine("");
    printLine("Last update datetime: " + lastUpdateText + "\n");
    printSignatureFiles();
}

bool UpdateCommand::updateFromDirectory(const std::string& directory)
{
    RecordList records;
    DirectoryEntries listing(directory);
    if (listing.count < 0) {
        std::perror("Error reading directory");
        return false;
    }
    for (int i = listing.count - 1; i >= 0; --i) {
        Record record;
        if (parseSignatureFile(directory, listing.entries[i]->d_name, record)) {
            records.push_back(record);
        }
    }
    if (!records.empty()) {
        api->updateSigFiles(records);
    }
    return true;
}

bool UpdateCommand::parseSignatureFile(std::string directory, const std::string& name, Record& record)
{
    record = Record();
    // "/opt/sigs" names the same folder as "/opt/sigs/": its files are meant,
    // not the files beside it.
    if (!directory.empty() && directory.back() != '/') {
        directory += '/';
    }
    const std::string path = directory + name;
    if (!isRegularFile(path)) {
        return false;
    }
    const Poco::StringTokenizer tokens(name, "_.", Poco::StringTokenizer::TOK_IGNORE_EMPTY);
    const std::size_t count = tokens.count();
    // A date of eight digits and a time of six: anything else is no
    // signature file (a README, say), whatever the date parser would make
    // of it.
    if (count <= 5 || !isDigits(tokens[count - 3], 8) || !isDigits(tokens[count - 2], 6)) {
        return false;
    }
    const bool full = tokens[count - 1] != "patch";
    const std::string& hash = tokens[count - 4];
    const std::string& id = tokens[count - 5];

    // The names come from the directory as they are: shown through the
    // terminal filter.
    printLine("filepath: " + terminalSafe(path));
    printLine(std::string("isfull: ") + (full ? "true" : "false"));
    const std::string dateTime = tokens[count - 3] + "_" + tokens[count - 2];
    Poco::DateTime parsed;
    int zoneDifferential = 0;
    Poco::DateTimeParser::parse("%Y%m%d_%h%M%S", dateTime, parsed, zoneDifferential);
    printLine("filedatetime: " + terminalSafe(dateTime));
    printLine("filehash: " + terminalSafe(hash));
    printLine("fileid: " + terminalSafe(id));
    printLine("");

    fillRecord(record, path, full, parsed.utcTime(), hash, id);
    return true;
}
