// The requests of one "vesk-tool --info" run as the service received them,
// stored in a file: per request, the service, operation and argument bytes,
// each as a decimal length, a newline and the bytes.
#pragma once

#include <fstream>
#include <string>
#include <vector>

namespace bench {

struct RecordedCall {
    std::string service;
    std::string operation;
    std::string data;
};

inline void writeField(std::ofstream& out, const std::string& field)
{
    out << field.size() << '\n';
    out.write(field.data(), static_cast<std::streamsize>(field.size()));
}

inline bool readField(std::ifstream& in, std::string& field)
{
    std::size_t size = 0;
    if (!(in >> size) || in.get() != '\n') {
        return false;
    }
    field.resize(size);
    return static_cast<bool>(in.read(&field[0], static_cast<std::streamsize>(size)));
}

inline bool writeSequence(const std::string& path, const std::vector<RecordedCall>& calls)
{
    std::ofstream out(path, std::ios::binary);
    for (const RecordedCall& call : calls) {
        writeField(out, call.service);
        writeField(out, call.operation);
        writeField(out, call.data);
    }
    return static_cast<bool>(out);
}

inline bool readSequence(const std::string& path, std::vector<RecordedCall>& calls)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    RecordedCall call;
    while (readField(in, call.service)) {
        if (!readField(in, call.operation) || !readField(in, call.data)) {
            return false;
        }
        calls.push_back(call);
    }
    return !calls.empty();
}

}  // namespace bench
