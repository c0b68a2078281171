// The signature files as the first generation lists them: the entry messages'
// values as plain text.
#include "UpdateCommand.h"

#include "CServiceAPI.h"
#include "Console.h"
#include "TextForms.h"
#include "formatString.h"

void UpdateCommand::printSignatureFiles()
{
    typedef Velmo::ServiceAPI::MsgArgsSignatureFilesInfo_SignatureInfoEntry Entry;
    for (const Entry& file : api->getCurrentFilesInfo()) {
        // The fileinfo oneof picks the text to show: filename when that case is set, otherwise
        // filepath, which is empty when neither case is set.
        const bool named = file.fileinfo_case() == Entry::kFilename;
        printLine("{");
        printLine("  file: " + terminalSafe(named ? file.filename() : file.filepath()));
        // The id is shown in uppercase hexadecimal without a prefix; for example, 3054 prints as
        // "BEE".
        printLine("  fileId: " + formatString("%X", static_cast<unsigned>(file.fileid())));
        printLine("  datetime: " + formatUtcDateTime(static_cast<uint64_t>(file.filedate())));
        printLine("  hash: " + terminalSafe(file.filehash()));
        printLine(std::string("  type: ") + (file.isfull() ? "FULL" : "PATCH"));
        // Only the updated flag is coloured, green for true and red for false.
        printLine("  updated: " + (file.updated() ? bold(green("true")) : bold(red("false"))));
        printLine("}");
    }
}
