// The argument/result pairs of every remote operation of the tool.
#include "Request.h"

namespace Velmo {
namespace ServiceAPI {

// Each use is an explicit instantiation definition: it compiles every member of RequestImpl<Args,
// Result>, and the Request code its overrides call, in this file, and a given pair may appear at
// most once.
#define VESK_REQUEST_PAIR(Args, Result) template class RequestImpl<Args, Result>;

// Where one side is MsgArgsNone, the if constexpr branches apply: (MsgArgsNone, MsgArgsLogLevels)
// sends no argument bytes, since serializeArgs returns 0 and post leaves the envelope's data
// unset, yet decodes its result. (MsgArgsLogLevels, MsgArgsNone) encodes its argument and takes
// any error-free answer as success. A non-empty Args that encodes to zero bytes makes
// serializeArgs return -1, so post fails.
VESK_REQUEST_PAIR(MsgArgsOptionKey, MsgArgsOptionBool)
VESK_REQUEST_PAIR(MsgArgsOptionBool, MsgArgsOptionBool)
VESK_REQUEST_PAIR(MsgArgsOptionKey, MsgArgsOptionInt)
VESK_REQUEST_PAIR(MsgArgsOptionInt, MsgArgsOptionInt)
VESK_REQUEST_PAIR(MsgArgsOptionKey, MsgArgsOptionListInt)
VESK_REQUEST_PAIR(MsgArgsOptionListInt, MsgArgsOptionListInt)
VESK_REQUEST_PAIR(MsgArgsOptionKey, MsgArgsOptionString)
VESK_REQUEST_PAIR(MsgArgsOptionString, MsgArgsOptionString)
VESK_REQUEST_PAIR(MsgArgsOptionKey, MsgArgsOptionListString)
VESK_REQUEST_PAIR(MsgArgsOptionListString, MsgArgsOptionListString)
VESK_REQUEST_PAIR(MsgArgsNone, MsgArgsLogLevels)
VESK_REQUEST_PAIR(MsgArgsLogLevels, MsgArgsNone)
VESK_REQUEST_PAIR(MsgFilterList, MsgArgsNone)
VESK_REQUEST_PAIR(MsgArgsNone, MsgArgsScanIdList)
VESK_REQUEST_PAIR(MsgArgsScanConfig, MsgArgsScanId)
VESK_REQUEST_PAIR(MsgArgsScanId, MsgArgsNone)
VESK_REQUEST_PAIR(MsgArgsReportParameters, MsgArgsReport)
VESK_REQUEST_PAIR(MsgArgsNone, MsgArgsNone)
VESK_REQUEST_PAIR(MsgArgsQuarantineFilter, MsgArgsQuarantineItemInfo)
VESK_REQUEST_PAIR(MsgArgsQuarantineItem, MsgArgsQuarantineItemInfo)
VESK_REQUEST_PAIR(MsgArgsQuarantineItem, MsgArgsNone)
VESK_REQUEST_PAIR(MsgArgsUpdateNow, MsgArgsNone)
VESK_REQUEST_PAIR(MsgArgsNone, MsgArgsSignatureFilesInfo)
VESK_REQUEST_PAIR(MsgArgsSignatureFilesInfo, MsgArgsNone)
VESK_REQUEST_PAIR(MsgArgsNone, MsgArgsTrvProxyContent)
VESK_REQUEST_PAIR(MsgArgsNone, MsgArgsCacheSize)
VESK_REQUEST_PAIR(MsgArgsNone, MsgArgsPIDsList)
VESK_REQUEST_PAIR(MsgArgsNone, MsgArgDiagnosticInfo)
VESK_REQUEST_PAIR(MsgArgsNone, MsgArgsModuleStatus)

// Pairs of operations that only the current generation calls.
#ifndef VESK_GEN1
VESK_REQUEST_PAIR(MsgArgsURLStatParameters, URLStatistics)
VESK_REQUEST_PAIR(MsgArgsNone, MsgArgsStatCounters)
VESK_REQUEST_PAIR(MsgArgsReportParameters, MsgArgsEventsCount)
VESK_REQUEST_PAIR(MsgArgsQuarantineFilter, MsgArgsQuarantineCount)
VESK_REQUEST_PAIR(MsgArgsScanId, MsgArgsScanConfig)
VESK_REQUEST_PAIR(MsgArgsSchedulerTaskConfig, MsgArgsTaskId)
VESK_REQUEST_PAIR(MsgArgsTaskId, MsgArgsNone)
VESK_REQUEST_PAIR(MsgArgsNone, MsgArgsTaskIdList)
VESK_REQUEST_PAIR(MsgArgsTaskId, MsgArgsSchedulerTaskConfig)
VESK_REQUEST_PAIR(MsgArgsSchedulerTaskConfig, MsgArgsNone)
VESK_REQUEST_PAIR(MsgArgsNone, MsgArgsMuid)
VESK_REQUEST_PAIR(MsgArgMalwarenameRequest, MalwareInfo)
#endif

#undef VESK_REQUEST_PAIR

}  // namespace ServiceAPI
}  // namespace Velmo
