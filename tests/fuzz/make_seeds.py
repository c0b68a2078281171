#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into tests/fuzz/corpus/.

Messages are written in protobuf text form and encoded with protoc, so the
seeds follow the schema in service_api/service_api.proto. Run from anywhere:
    python3 tests/fuzz/make_seeds.py
"""
import os
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
PROTO_DIR = os.path.join(ROOT, "service_api")
PACKAGE = "Velmo.ServiceAPI."


def encode(message_type, text):
    return subprocess.run(
        ["protoc", "--encode=" + PACKAGE + message_type, "-I", PROTO_DIR, "service_api.proto"],
        input=text.encode(), stdout=subprocess.PIPE, check=True).stdout


def quoted(data):
    return '"' + "".join("\\%03o" % b for b in data) + '"'


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as out:
        out.write(data)


# The request kinds of the service_message target, in its order: a response
# with Id k is mapped onto kind k.
RESULTS = [
    ("MsgArgsOptionBool", 'Profile: DEFAULT Key: "product.managed" Value: true'),
    ("MsgArgsOptionInt", 'Key: "scan.limit" Value: 42'),
    ("MsgArgsOptionString", 'Key: "product.language" Value: "en-US"'),
    ("MsgArgsOptionListInt", 'Key: "ports" Value: 80 Value: 443'),
    ("MsgArgsOptionListString", 'Key: "paths" Value: "/home" Value: "/tmp"'),
    ("MsgArgsLogLevels", 'LogConfigurationString: "ORK_API:2,url_intr:3,trevix_daemon:4"'),
    (None, None),  # setModulesLogLevel: no result
    ("MsgArgsScanIdList", "ScanIdList: 1 ScanIdList: 7"),
    ("MsgArgsScanId", "ScanId: 3"),
    ("MsgArgsReport",
     'Events { Id: 1 Date: 137000000000000000 Name: "DETECTION" SampleId: 5 '
     'Properties { Key: 1 Value: "/tmp/eicar" } Properties { Key: 16 Value: "EICAR" } } '
     "Range { Begin: 0 End: 1 }"),
    ("MsgArgsQuarantineItemInfo",
     'Items { Filename: "q1" EntryDate: 137000000000000000 OriginalPath: "/tmp/eicar" MalwareType: "virus" '
     'MalwareSubType: "test" MalwareId: "12" DetectionId: "34" RecommendedAction: "delete" Excluded: false '
     'DiscardInfo { Flags: 1 Size: 68 Crc32: 1234 Hash: "abc" } QuarantineId: 9 }'),
    ("MsgArgsSignatureFilesInfo",
     'Infos { Filename: "main.sig" Fileid: 1 Filedate: 137000000000000000 Filehash: "ff00" Isfull: true } '
     'Infos { Filepath: "/var/sig/daily.sig" Fileid: 2 Filedate: 0 Filehash: "" Updated: false }'),
    ("MsgArgsTrvProxyContent",
     'Items { Type: 1 VolumeID: 2 Mtime: 3 Fsize: 4 Filename: "/tmp/x" TTL: 5 CreationTime: 6 UpdateTime: 7 '
     'HasTTL: true Incomplete: false DetInfo { Code: 1 Category: 2 DetectionType: 3 RecomendedAction: 4 '
     'MalwareId: 5 MiravoAnalyzed: true IsStored: false } MD5: "0123456789abcdef" FileID: 8 SignatureTime: 9 } '
     "SequenceNumber: 1"),
    ("MsgArgsCacheSize", "Value: 1048576"),
    ("MsgArgsPIDsList", "PidsList: 1 PidsList: 4242"),
    ("MsgArgDiagnosticInfo", "NetworkStatus: ONLINE"),
    ("MsgArgsModuleStatus",
     'Items { State: true ModuleName: "trevix" StatusCode: 0 } '
     'Items { State: false ModuleName: "squid" ErrorMsg: "not running" StatusCode: 3 }'),
    ("URLStatistics",
     "Records { Date: 20170301 Statistics { Category: 1 Allowed: 10 Denied: 2 } } Range { Begin: 0 }"),
    ("MsgArgsStatCounters", "TotalScanned: 1000 TotalDetected: 3"),
    ("MsgArgsEventsCount",
     'EventsCount { EventType: "DETECTION" Count: 3 CategoryEventsCount { Category: "virus" EventsCount: 2 } }'),
    ("MsgArgsQuarantineCount", "Num: 4"),
    ("MsgArgsScanConfig",
     'ScanId: 3 Configuration { ScanPaths: "/home" ExcludedPaths: "/proc" ExcludedExtensions: "iso" '
     'Option { Key: "archives" Value: true } ScanType: SCAN_TYPE_FULL ScanName: "full" }'),
    ("MsgArgsTaskIdList", "TaskID: 1 TaskID: 2"),
    ("MsgArgsSchedulerTaskConfig",
     'TaskID: 1 SchedulerConfig { TaskName: "nightly" Enabled: true Frequency: FREQUENCY_DAILY Day: 0 '
     "Timespan: 7200 LastRunTime: 137000000000000000 } "
     'TaskOptions { TaskType: SCHEDULER_SCAN ScanOptions { ScanPaths: "/" ScanType: SCAN_TYPE_CRITICAL } }'),
    ("MsgArgsMuid", 'Muid: "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"'),
    ("MalwareInfo", 'Items { DetectionId: 34 MalwareName: "EICAR-Test-File" }'),
]

NOTIFICATIONS = [
    ("NtfScanProgress", "ScanId: 1 Progress: 50 Total: 100 Treats: 0"),
    ("NtfScanStateChanged", 'ScanId: 1 ScanState: RUNNING ScanNameID: "full"'),
    ("NtfScanComplete", "ScanId: 1"),
    ("NtfEvent", 'Id: 2 Date: 137000000000000000 Name: "UPDATE" SampleId: 0 Properties { Key: 3 Value: "ok" }'),
    ("NtfUpdate", "update_type: UPDATE_EVENT_1 Result: false"),
    ("NtfModuleStatusEvent", 'ModuleStatus { State: true ModuleName: "trevix" StatusCode: 0 }'),
]


def service_message():
    target = "service_message"
    for kind, (message_type, text) in enumerate(RESULTS):
        if message_type is None:
            response = "Id: %d" % kind
        else:
            response = "Id: %d Result: %s" % (kind, quoted(encode(message_type, text)))
        write(target, "response-%02d" % kind, encode("ServiceAPIServerMsg", "Response { %s }" % response))
    write(target, "response-error", encode("ServiceAPIServerMsg", 'Response { Id: 5 Error: "logger down" }'))
    write(target, "response-empty", encode("ServiceAPIServerMsg", "Response { Id: 0 }"))
    write(target, "response-garbage-result",
          encode("ServiceAPIServerMsg", 'Response { Id: 9 Result: "\\377\\377\\377" }'))
    for message_type, text in NOTIFICATIONS:
        data = quoted(encode(message_type, text))
        write(target, "notification-" + message_type,
              encode("ServiceAPIServerMsg",
                     'Notification { Type: "Velmo.ServiceAPI.%s" Data: %s Source: "scanner" }' % (message_type, data)))
    # A response and a notification in one envelope, no source given.
    data = quoted(encode("NtfScanComplete", "ScanId: 4"))
    write(target, "response-and-notification",
          encode("ServiceAPIServerMsg",
                 'Response { Id: 8 Result: %s } Notification { Type: "Velmo.ServiceAPI.NtfScanComplete" Data: %s }'
                 % (quoted(encode("MsgArgsScanId", "ScanId: 4")), data)))
    write(target, "notification-unobserved",
          encode("ServiceAPIServerMsg", 'Notification { Type: "Velmo.ServiceAPI.NtfShutdownProcess" Data: "" }'))
    write(target, "empty", b"")


def log_levels():
    target = "log_levels"
    seeds = {
        "canned": "ORK_API:2,trevix_daemon:4,squid:1,scan:3,main:5,storage:6",
        "mixed": "ORK_API:2,,trevix_daemon:4,db2:7,url:0,nocolon_but_longest_entry,",
        "names": "INFO_bridge:ERROR,db2:WARN,ERRORS:OFF,a:TRACE,b:DEBUG,c:INFO,d:FATAL",
        "long-entry": "ORK_API:2," + "x" * 70 + ":3,scan:1",
        "colons": "a:b:1,:2,c::3,d:",
        "lines": "a:1\nb:2,c :3\n",
        "empty": "",
    }
    for name, text in seeds.items():
        write(target, name, text.encode())


if __name__ == "__main__":
    service_message()
    log_levels()
