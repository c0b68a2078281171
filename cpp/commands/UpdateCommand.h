// "--updateNow" and "--update": an on-demand signature update, the list of
// signature files the agent uses, and registering the signature files found
// in a directory.
#pragma once

#include <string>

#include "Records.h"

class CServiceAPI;

class UpdateCommand {
public:
    explicit UpdateCommand(CServiceAPI* api) : api(api) {}

    void updateNow(bool force);
    // The date of the last update, then one block per signature file.
    void showSignatureFilesInfo();
    // Every signature file of the directory, the name that sorts last first,
    // sent in one request; nothing is sent when there is none. False, after
    // "Error reading directory: <reason>" on standard error, when the
    // directory cannot be listed.
    bool updateFromDirectory(const std::string& directory);
    // Fills record from the name of a regular file in directory and prints
    // its values; false, without output, when the name is no signature file
    // name: at least six tokens separated by "_" or ".", the last five being
    // id, hash, date (YYYYMMDD: eight digits), time (hhmmss: six digits) and
    // kind ("patch" or other). The date parser reads the digits: a month or
    // day of 00 as 01 and a second of 60 as the next minute's first (such a
    // name is a signature file); any other value out of range (month 13,
    // 30 February, hour 24, minute 60) throws its exception.
    // A directory text that does not end with "/" gets one.
    bool parseSignatureFile(std::string directory, const std::string& name, Record& record);

private:
    // The service's list of signature files, one block per file.
    void printSignatureFiles();

    CServiceAPI* api;
};
