/*
 * Builds the usage text from a fixed table. Each row says in which builds or product states it
 * appears, how it is laid out, its indentation and its text, with a second text for the first
 * generation where the wording differs. printUsage gets the feature list once, then walks the
 * table in order, keeps the rows whose condition holds and renders each into one printed line.
 * Most lines are padded with blanks to a common width, and blank rows are that many blanks, so
 * every printed line but the unpadded ones has the same length.
 */
#include "UsageText.h"

#include <string>

#include "ArgsParse.h"
#include "Console.h"
#include "Generation.h"
#include "ProtectionCommand.h"

namespace {

// Every line but the unpadded ones is blank-padded to this width; a blank
// line is this many blanks.
const std::string::size_type kUsageWidth = 98;

// When a row appears: always, tied to the build's generation, or tied to the product-managed flag
// as it stands when the text is printed.
enum class Shown {
    Always,
    UnmanagedOnly,  // only when the product is not managed
    CurrentOnly,    // only in the current generation
    FirstOnly,      // only in the first generation
};

// How render lays a row out; ProgramName and Features switch between padded and unpadded with the
// generation.
enum class Form {
    Blank,        // a blank line
    Padded,       // indentation and text, padded to the width
    Unpadded,     // indentation and text as they are
    ProgramName,  // the program's name, unpadded; the first generation's fixed text, padded
    Features,     // the text and the available features: unpadded; padded in the first generation
};

// One row of the usage text; indent is a count of blanks put before the text and is ignored for
// blank rows.
struct UsageLine {
    Shown shown;
    Form form;
    int indent;
    const char* text;
    // The first generation's text where it differs; null where it is the same.
    const char* firstText;
};

// Rows print in this order. The first row is a blank line shown only in the current generation, so
// the first generation's text begins with "Usage:". The managed flag hides only the three
// update-now rows; the generation selects the scheduler rows, the quarantine rows of each
// generation and every firstText. The indents here run from 0 to 32.
const UsageLine kUsage[] = {
    {Shown::CurrentOnly, Form::Blank, 0, "", nullptr},
    {Shown::Always, Form::Padded, 0, "Usage:", nullptr},
    {Shown::Always, Form::Blank, 0, "", nullptr},
    {Shown::Always, Form::ProgramName, 4, "", "vesk-tool"},
    {Shown::Always, Form::Blank, 0, "", nullptr},
    {Shown::Always, Form::Padded, 8, "--info         Shows product information.",
     "--info:        Shows product information."},
    {Shown::Always, Form::Blank, 0, "", nullptr},
    {Shown::Always, Form::Padded, 8, "--status       Shows product status.", "--status:      Shows product status."},
    {Shown::Always, Form::Blank, 0, "", nullptr},
    {Shown::Always, Form::Padded, 11, "--get-trusted-pids      list product trusted pids", nullptr},
    {Shown::Always, Form::Blank, 0, "", nullptr},
    {Shown::Always, Form::Features, 8, "--enable       Enable ", "--enable:      Enable protection: "},
    {Shown::Always, Form::Blank, 0, "", nullptr},
    {Shown::Always, Form::Features, 8, "--disable      Disable ", "--disable:     Disable protection: "},
    {Shown::Always, Form::Blank, 0, "", nullptr},
    {Shown::Always, Form::Padded, 8, "--getloglevel  Shows product log levels.",
     "--getloglevel: Shows product log levels."},
    {Shown::Always, Form::Blank, 0, "", nullptr},
    {Shown::Always, Form::Padded, 8, "--setloglevel  Sets the product log levels.",
     "--setloglevel: Sets the product log levels."},
    {Shown::Always, Form::Blank, 0, "", nullptr},
    {Shown::Always, Form::Padded, 12, "--area     Log level area (can be ALL, service-api, url-analysis, file-analysis)",
     "--area:    Log level area (can be ALL, service-api, url-analysis, file-analysis)"},
    {Shown::Always, Form::Blank, 0, "", nullptr},
    {Shown::Always, Form::Padded, 23, "or one of the following areas:", nullptr},
    {Shown::Always, Form::Blank, 0, "", nullptr},
    {Shown::Always, Form::Padded, 23, "WQM,ORK_API,HVK,QRNTN,action,auto_diag,cfg_tool,chld_wtch,client,", nullptr},
    {Shown::Always, Form::Padded, 23, "config,db,decision_tree,fp_intr,fw_mngr,main,ntf,trevix,", nullptr},
    {Shown::Always, Form::Padded, 23, "trevix_daemon,trvd_mngr,trvd_wtch,trvproxy,trvtech,trvupdate,", nullptr},
    {Shown::Always, Form::Padded, 23, "sample,scan,scheduler,server,squid,squid_wtch,storage,tech,", nullptr},
    {Shown::Always, Form::Padded, 23, "upd_mngr,upd_strg,url_intr,url_tech", nullptr},
    {Shown::Always, Form::Blank, 0, "", nullptr},
    {Shown::Always, Form::Padded, 12, "--level    Log level (can be OFF,FATAL,ERROR,WARN,INFO,DEBUG,TRACE)",
     "--level:   Log level (can be OFF,FATAL,ERROR,WARN,INFO,DEBUG,TRACE)"},
    {Shown::Always, Form::Blank, 0, "", nullptr},
    {Shown::Always, Form::Padded, 8, "--scan         [ALL][ScanId]", nullptr},
    {Shown::Always, Form::Blank, 0, "", nullptr},
    {Shown::Always, Form::Padded, 12, "--showall  Shows all running scan", nullptr},
    {Shown::Always, Form::Padded, 12, "--path     Launch a new on-demand scan", nullptr},
    {Shown::Always, Form::Padded, 12, "--attach   Attach to scan of a target scan with '--scan' parameter", nullptr},
    {Shown::Always, Form::Padded, 12, "--detach   Detach from scan (continues running in background)", nullptr},
    {Shown::Always, Form::Padded, 12, "--cmd      [CANCEL][RESUME][PAUSE]", nullptr},
    {Shown::Always, Form::Unpadded, 23, "The commands requires the specification of a target scan with '--scan' parameter",
     nullptr},
    {Shown::Always, Form::Blank, 0, "", nullptr},
    {Shown::CurrentOnly, Form::Padded, 8, "--scheduler", nullptr},
    {Shown::CurrentOnly, Form::Padded, 12, "--listTasks", nullptr},
    {Shown::CurrentOnly, Form::Blank, 0, "", nullptr},
    {Shown::Always, Form::Padded, 8, "--url-filtering", nullptr},
    {Shown::Always, Form::Blank, 0, "", nullptr},
    {Shown::Always, Form::Padded, 12, "--show-status       Show URL protection status", nullptr},
    {Shown::Always, Form::Padded, 12, "--test-malware-url  Test the malware URL protection", nullptr},
    {Shown::Always, Form::Padded, 12, "--test-phishing-url Test the malware URL protection", nullptr},
    {Shown::Always, Form::Padded, 12, "--test-url <url>    (--pattern <pattern>)", nullptr},
    {Shown::Always, Form::Padded, 32, "The default pattern is the velmo's blockage page", nullptr},
    {Shown::Always, Form::Blank, 0, "", nullptr},
    {Shown::Always, Form::Padded, 8, "--report", nullptr},
    {Shown::Always, Form::Blank, 0, "", nullptr},
    {Shown::Always, Form::Padded, 12, "--showall  Shows all reports", nullptr},
    {Shown::Always, Form::Padded, 12, "--scanId   [ScanId] Shows the report fo a scan", nullptr},
    {Shown::Always, Form::Blank, 0, "", nullptr},
    {Shown::Always, Form::Padded, 8, "--quarantine", nullptr},
    {Shown::Always, Form::Blank, 0, "", nullptr},
    {Shown::Always, Form::Padded, 12, "--showall      Show all quarantine contents", nullptr},
    {Shown::CurrentOnly, Form::Padded, 12, "--restored     Show all restored elements", nullptr},
    {Shown::CurrentOnly, Form::Padded, 12, "--getItem      Show quarantine element info", nullptr},
    {Shown::CurrentOnly, Form::Padded, 16, "--qid      [optional] InfoDiscard", nullptr},
    {Shown::FirstOnly, Form::Padded, 12, "--deleteItem   Delete a quarantine item by its original path", nullptr},
    {Shown::FirstOnly, Form::Padded, 12, "--restoreItem  Restore a quarantine ite mby its original path", nullptr},
    {Shown::UnmanagedOnly, Form::Blank, 0, "", nullptr},
    {Shown::UnmanagedOnly, Form::Padded, 8, "--updateNow    Perform a signature file update on non managed products",
     nullptr},
    {Shown::UnmanagedOnly, Form::Padded, 12, "--force    Force a signature file update on non managed products",
     nullptr},
    {Shown::Always, Form::Blank, 0, "", nullptr},
    {Shown::Always, Form::Padded, 8, "--update", nullptr},
    {Shown::Always, Form::Blank, 0, "", nullptr},
    {Shown::Always, Form::Padded, 12, "--showsigfilesinfo  Show all signature files information", nullptr},
    {Shown::Always, Form::Padded, 12, "--path              Path of signature files to update", nullptr},
    {Shown::Always, Form::Blank, 0, "", nullptr},
    {Shown::Always, Form::Padded, 8, "--text         Display information in plain text", nullptr},
    {Shown::Always, Form::Blank, 0, "", nullptr},
    {Shown::Always, Form::Padded, 8, "--version      output version information and exit", nullptr},
    {Shown::Always, Form::Blank, 0, "", nullptr},
};

bool shown(Shown when)
{
    switch (when) {
    case Shown::Always:
        return true;
    case Shown::UnmanagedOnly:
        // Read afresh on every call, so the managed state is the one current while the text is
        // printed.
        return !productManaged;
    case Shown::CurrentOnly:
        return !kFirstGeneration;
    case Shown::FirstOnly:
        return kFirstGeneration;
    }
    // Reached only for a value outside the enumerators; such a row is hidden.
    return false;
}

// Appends blanks up to kUsageWidth; a line already at or over the width comes back unchanged and
// is never cut. "Usage:" (6 characters) gets 92 blanks.
std::string padded(std::string line)
{
    if (line.size() < kUsageWidth) {
        line.append(kUsageWidth - line.size(), ' ');
    }
    return line;
}

// The features named next to "--enable" and "--disable".
std::string featuresText(CServiceAPI* api)
{
    // The first generation never contacts the service here: managed products list three features,
    // others two.
    if constexpr (kFirstGeneration) {
        return productManaged ? "['av-protection', 'url-protection', 'url-filtering']    "
                              : "['av-protection', 'url-protection']    ";
    } else {
        // The current generation asks the service; its answer serves both the --enable and the
        // --disable row.
        ProtectionCommand protection(api);
        return protection.availableFeatures();
    }
}

std::string render(const UsageLine& line, const std::string& features)
{
    // firstText replaces text only in the first generation and only where it is set: the --info
    // row prints "--info:        Shows..." there and "--info         Shows..." in the current
    // generation.
    const std::string text = kFirstGeneration && line.firstText != nullptr ? line.firstText : line.text;
    const std::string indent(static_cast<std::string::size_type>(line.indent), ' ');
    switch (line.form) {
    case Form::Blank:
        // Blank rows ignore both indent and text.
        return std::string(kUsageWidth, ' ');
    case Form::Padded:
        return padded(indent + text);
    case Form::Unpadded:
        return indent + text;
    case Form::ProgramName:
        // The current generation prints the name from ArgsParse::getProcessName after four blanks,
        // without padding; the first generation prints its fixed name, padded.
        return kFirstGeneration ? padded(indent + text) : indent + ArgsParse::getProcessName();
    case Form::Features:
        // The feature text follows the option text. The first generation's managed --enable row,
        // for example, is eight blanks, "--enable:      Enable protection: ", the three-feature
        // list, then blanks up to the width.
        return kFirstGeneration ? padded(indent + text + features) : indent + text + features;
    }
    return "";
}

}  // namespace

void printUsage(CServiceAPI* api)
{
    // Asked before anything is printed.
    const std::string features = featuresText(api);
    // Each shown row becomes exactly one printLine call, in table order; rows whose condition
    // fails leave no line, not even a blank one.
    for (const UsageLine& line : kUsage) {
        if (shown(line.shown)) {
            printLine(render(line, features));
        }
    }
}
