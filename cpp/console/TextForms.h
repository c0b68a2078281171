// Text forms of the service's time values and enumeration numbers, and the
// quarantine filter names. Stateless; none of them fails, and
// none depends on the machine's time zone.
#pragma once

#include <cstdint>
#include <string>

// UTC time values count 100-ns intervals since 1582-10-15 00:00:00 UTC; 0
// stands for no date and gives "<not available>".
std::string formatUtcDateTime(uint64_t utcTime);      // "%Y-%m-%dT%H:%M:%S", UTC
std::string formatCompactDateTime(uint64_t utcTime);  // "%Y%m%dT%H%M%S", UTC

std::string diagnosticNetworkStatusToString(int status);  // fallback "UNKNOWN"
std::string eventKeyToString(int key);                    // fallback "%d"
std::string configurationProfileToString(int profile);    // fallback "UNKNOWN"
std::string schedulerTaskFrequencyToString(int frequency);  // fallback "FREQUENCY_%d"
std::string schedulerTaskTypeToString(int type);            // fallback "SCHEDULER_TASK_TYPE_%d"
std::string scanTypeToString(int type);                     // fallback "SCAN_TYPE_%d"

// "EXCLUDED" 1, "QUARANTINED" 2, anything else 0 (exact, case-sensitive).
uint32_t parseQuarantineFilter(const std::string& name);
