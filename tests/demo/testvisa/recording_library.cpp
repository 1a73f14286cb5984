// Test stand-in for a VISA library (prefix "vi") and for the two relay libraries ("sc", "pc"):
// the same source is built once per prefix. It records every call and serves the sessions
// from a TestInstrument. Control functions for the tests: TestLog, TestReset, TestConfigure.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "relay_visa.h"
#include "test_instrument.h"

#ifndef TESTVISA_PREFIX
#error "TESTVISA_PREFIX must name the export prefix"
#endif
#define TESTVISA_JOIN2(a, b) a##b
#define TESTVISA_JOIN(a, b) TESTVISA_JOIN2(a, b)
#define EXPORT(name) extern "C" __attribute__((visibility("default"))) ViStatus TESTVISA_JOIN(TESTVISA_PREFIX, name)
#define CONTROL extern "C" __attribute__((visibility("default")))

namespace {

constexpr ViSession kRmHandle = 0x131211;
constexpr int kSessionSlots = 100;
constexpr ViAttr kRegisterChannel = 0x1FFF0000u;
constexpr ViAttr kLibraryUserData = 0x3FFF0007u;
constexpr int kMaxLogEntries = 100000;

struct Session {
    std::string resource;
    ViUInt32 timeout = 5000;
    ViUInt32 userData = 0;
};

struct Library {
    testvisa::TestInstrument instrument;
    std::map<ViSession, Session> sessions;
    std::vector<std::string> log;
    std::string logText;
    ViUInt32 fastMask = 0xFFFFFFFFu;
    ViUInt32 fastUsable = 1;
    std::vector<ViInt32> serials;
    std::vector<std::string> entries;
};

// Lists a program under test should discover; set by the test that starts it.
void LoadDiscoveryLists(Library& library)
{
    library.serials.clear();
    library.entries.clear();
    if (const char* serials = std::getenv("TESTVISA_SERIALS")) {
        std::stringstream list(serials);
        for (std::string item; std::getline(list, item, ',');) {
            library.serials.push_back(static_cast<ViInt32>(std::strtol(item.c_str(), nullptr, 10)));
        }
    }
    if (const char* entries = std::getenv("TESTVISA_ENTRIES")) {
        std::stringstream list(entries);
        for (std::string item; std::getline(list, item, ';');)
            library.entries.push_back(item);
    }
}

Library& Lib()
{
    static Library library = [] {
        Library fresh;
        LoadDiscoveryLists(fresh);
        return fresh;
    }();
    return library;
}

void Record(const std::string& entry)
{
    if (Lib().log.size() < static_cast<size_t>(kMaxLogEntries))
        Lib().log.push_back(entry);
}

std::string Hex(ViUInt32 value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

Session* Find(ViSession vi)
{
    auto it = Lib().sessions.find(vi);
    return it == Lib().sessions.end() ? nullptr : &it->second;
}

std::string Format(const char* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length < 0)
        return {};
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.pop_back();
    return text;
}

// Every line of a written text reaches the instrument and the log.
void Execute(const std::string& text)
{
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        Record("line " + text.substr(start, end - start));
    }
    Lib().instrument.ExecuteText(text);
}

ViStatus ScanReply(const char* format, va_list args)
{
    if (!Lib().instrument.HasReply())
        return VI_ERROR_TMO;
    bool more = false;
    std::string reply = Lib().instrument.TakeReply(static_cast<size_t>(-1), more);
    std::vsscanf(reply.c_str(), format, args);
    return VI_SUCCESS;
}

bool ConsumesArguments(const char* format)
{
    for (const char* p = std::strchr(format, '%'); p != nullptr; p = std::strchr(p + 2, '%')) {
        if (p[1] != '%')
            return true;
    }
    return false;
}

const char* StatusText(ViStatus status)
{
    switch (status) {
#define TESTVISA_STATUS_CASE(name, code, text) \
    case static_cast<ViStatus>(code):          \
        return text;
        RELAY_STATUS_LIST(TESTVISA_STATUS_CASE)
#undef TESTVISA_STATUS_CASE
    default:
        return nullptr;
    }
}

}  // namespace

EXPORT(OpenDefaultRM)(ViPSession vi)
{
    Record("OpenDefaultRM");
    *vi = kRmHandle;
    return VI_SUCCESS;
}

EXPORT(Open)(ViSession, ViRsrc name, ViAccessMode mode, ViUInt32 timeout, ViPSession vi)
{
    Record("Open " + std::string(name) + " " + std::to_string(mode) + " " + std::to_string(timeout));
    *vi = 0;
    if (std::strstr(name, "nfound") != nullptr)
        return VI_ERROR_RSRC_NFOUND;
    if (std::strstr(name, "::") == nullptr)
        return VI_ERROR_INV_RSRC_NAME;
    for (ViSession slot = 0; slot < kSessionSlots; ++slot) {
        if (Find(slot) == nullptr) {
            Lib().sessions[slot].resource = name;
            *vi = slot;
            return VI_SUCCESS;
        }
    }
    return VI_ERROR_ALLOC;
}

EXPORT(Close)(ViObject vi)
{
    Record("Close " + Hex(vi));
    Lib().sessions.erase(vi);
    return VI_SUCCESS;
}

EXPORT(StatusDesc)(ViObject vi, ViStatus status, ViChar desc[])
{
    Record("StatusDesc " + Hex(vi) + " " + Hex(static_cast<ViUInt32>(status)));
    const char* text = StatusText(status);
    std::strcpy(desc, text != nullptr ? text : VI_ERROR_UNKNOWN_STATUS_TEXT);
    return text != nullptr ? VI_SUCCESS : VI_WARN_UNKNOWN_STATUS;
}

EXPORT(SetAttribute)(ViObject vi, ViAttr attribute, ViAttrState value)
{
    Record("SetAttribute " + Hex(vi) + " " + Hex(attribute) + " " + std::to_string(value));
    Session* session = Find(vi);
    if (session == nullptr)
        return VI_ERROR_INV_OBJECT;
    if (attribute == VI_ATTR_TMO_VALUE)
        session->timeout = static_cast<ViUInt32>(value);
    if (attribute == kLibraryUserData)
        session->userData = static_cast<ViUInt32>(value);
    return VI_SUCCESS;
}

EXPORT(GetAttribute)(ViObject vi, ViAttr attribute, void* value)
{
    Record("GetAttribute " + Hex(vi) + " " + Hex(attribute));
    if (attribute == VI_ATTR_RSRC_MANF_NAME) {
        std::strcpy(static_cast<char*>(value), "Test Library");
        return VI_SUCCESS;
    }
    Session* session = Find(vi);
    if (session == nullptr)
        return VI_ERROR_INV_OBJECT;
    if (attribute == VI_ATTR_TMO_VALUE) {
        *static_cast<ViUInt32*>(value) = session->timeout;
    } else if (attribute == kRegisterChannel) {
        *static_cast<ViUInt32*>(value) = Lib().fastUsable;
    } else {
        return VI_ERROR_NSUP_ATTR;
    }
    return VI_SUCCESS;
}

EXPORT(Write)(ViSession vi, ViBuf buf, ViUInt32 count, ViPUInt32 returnCount)
{
    if (Find(vi) == nullptr)
        return VI_ERROR_INV_OBJECT;
    Execute(std::string(reinterpret_cast<const char*>(buf), count));
    if (returnCount != nullptr)
        *returnCount = count;
    return VI_SUCCESS;
}

EXPORT(Read)(ViSession vi, ViPBuf buf, ViUInt32 count, ViPUInt32 returnCount)
{
    if (Find(vi) == nullptr)
        return VI_ERROR_INV_OBJECT;
    Record("Read " + std::to_string(count));
    if (!Lib().instrument.HasReply())
        return VI_ERROR_TMO;
    bool more = false;
    std::string part = Lib().instrument.TakeReply(count, more);
    std::memcpy(buf, part.data(), part.size());
    if (returnCount != nullptr)
        *returnCount = static_cast<ViUInt32>(part.size());
    return more ? VI_SUCCESS_MAX_CNT : VI_SUCCESS;
}

EXPORT(ReadSTB)(ViSession, ViPUInt16)
{
    Record("ReadSTB");
    return VI_SUCCESS;
}

EXPORT(VPrintf)(ViSession vi, ViString format, ViVAList args)
{
    if (Find(vi) == nullptr)
        return VI_ERROR_INV_OBJECT;
    Execute(Format(format, args));
    return VI_SUCCESS;
}

EXPORT(VScanf)(ViSession vi, ViString format, ViVAList args)
{
    if (Find(vi) == nullptr)
        return VI_ERROR_INV_OBJECT;
    return ScanReply(format, args);
}

EXPORT(VQueryf)(ViSession vi, ViString writeFormat, ViString readFormat, ViVAList args)
{
    if (Find(vi) == nullptr)
        return VI_ERROR_INV_OBJECT;
    // Only argument-free write formats: the list then starts with the scan targets.
    if (ConsumesArguments(writeFormat))
        return VI_ERROR_NSUP_FMT;
    Execute(writeFormat);
    return ScanReply(readFormat, args);
}

EXPORT(SetBuf)(ViSession vi, ViUInt16 mask, ViUInt32 size)
{
    Record("SetBuf " + Hex(vi) + " " + std::to_string(mask) + " " + std::to_string(size));
    return VI_SUCCESS;
}

EXPORT(Clear)(ViObject vi)
{
    Record("Clear " + Hex(vi));
    return VI_SUCCESS;
}

#ifdef TESTVISA_FAST
EXPORT(FastSettingSupported)(ViSession vi, ViUInt32 id, ViPUInt32 supported)
{
    Record("FastSettingSupported " + Hex(vi) + " " + std::to_string(id));
    *supported = (Lib().fastMask >> (id & 31)) & 1u;
    return VI_SUCCESS;
}

EXPORT(FastQuerySupported)(ViSession vi, ViUInt32 id, ViPUInt32 supported)
{
    Record("FastQuerySupported " + Hex(vi) + " " + std::to_string(id));
    *supported = (Lib().fastMask >> (id & 31)) & 1u;
    return VI_SUCCESS;
}

EXPORT(FastSetReal64)(ViSession vi, ViUInt32 id, ViReal64 value)
{
    char text[96];
    std::snprintf(text, sizeof text, "FastSetReal64 0x%08X %u %.6f", vi, id, value);
    Record(text);
    if (id == 33)
        Lib().instrument.frequency = value;
    if (id == 34)
        Lib().instrument.level = value;
    return VI_SUCCESS;
}

EXPORT(FastSetInt32)(ViSession vi, ViUInt32 id, ViInt32 value)
{
    Record("FastSetInt32 " + Hex(vi) + " " + std::to_string(id) + " " + std::to_string(value));
    if (id == 35)
        Lib().instrument.rfState = value != 0;
    if (id == 36)
        Lib().instrument.iqState = value != 0;
    return VI_SUCCESS;
}

EXPORT(FastSetMultiple)(ViSession vi, const ParaItem* list, ViInt32 count)
{
    std::string entry = "FastSetMultiple " + Hex(vi);
    for (ViInt32 i = 0; i < count; ++i) {
        char item[64];
        if (list[i].Type == PARATYPE_REAL64) {
            std::snprintf(item, sizeof item, " %u=%.6f", list[i].Id, *static_cast<const double*>(list[i].pData));
        } else {
            std::snprintf(item, sizeof item, " %u=%d", list[i].Id, *static_cast<const ViInt32*>(list[i].pData));
        }
        entry += item;
    }
    Record(entry);
    return VI_SUCCESS;
}

EXPORT(FastQueryReal64)(ViSession vi, ViUInt32 id, ViReal64* value)
{
    Record("FastQueryReal64 " + Hex(vi) + " " + std::to_string(id));
    *value = id == 33 ? Lib().instrument.frequency : Lib().instrument.level;
    return VI_SUCCESS;
}

EXPORT(FastQueryInt32)(ViSession vi, ViUInt32 id, ViInt32* value)
{
    Record("FastQueryInt32 " + Hex(vi) + " " + std::to_string(id));
    *value = id == 35 ? Lib().instrument.rfState : Lib().instrument.iqState;
    return VI_SUCCESS;
}

EXPORT(FastSendControlMessage)(ViSession vi, ViInt32 message)
{
    Record("FastSendControlMessage " + Hex(vi) + " " + std::to_string(message));
    return VI_SUCCESS;
}
#endif

#ifdef TESTVISA_ENUMERATE_PCIE
EXPORT(EnumeratePCIeDevices)(ViInt32 vendor, ViInt32 device, ViPInt32 serials, ViPInt32 count)
{
    Record("EnumeratePCIeDevices " + Hex(static_cast<ViUInt32>(vendor)) + " " + Hex(static_cast<ViUInt32>(device)) +
           " " + std::to_string(*count));
    ViInt32 found = static_cast<ViInt32>(Lib().serials.size());
    for (ViInt32 i = 0; i < found && i < *count; ++i)
        serials[i] = Lib().serials[static_cast<size_t>(i)];
    ViStatus status = found > *count ? VI_ERROR_ALLOC : VI_SUCCESS;
    *count = found;
    return status;
}
#endif

#ifdef TESTVISA_ENUMERATE_SOCKET
EXPORT(EnumerateSocketDevices)(ViPString info, ViPInt32 count)
{
    Record(std::string("EnumerateSocketDevices ") + (info == nullptr ? "count" : "list"));
    ViInt32 found = static_cast<ViInt32>(Lib().entries.size());
    ViStatus status = VI_SUCCESS;
    if (info != nullptr) {
        for (ViInt32 i = 0; i < found && i < *count; ++i) {
            std::snprintf(info[i], 64, "%s", Lib().entries[static_cast<size_t>(i)].c_str());
        }
        if (found > *count)
            status = VI_ERROR_ALLOC;
    }
    *count = found;
    return status;
}
#endif

CONTROL const char* TestLog()
{
    Library& library = Lib();
    library.logText.clear();
    for (const std::string& entry : library.log)
        library.logText += entry + "\n";
    return library.logText.c_str();
}

CONTROL void TestReset()
{
    Library& library = Lib();
    library.instrument.Reset();
    library.sessions.clear();
    library.log.clear();
    library.fastMask = 0xFFFFFFFFu;
    library.fastUsable = 1;
    LoadDiscoveryLists(library);
}

CONTROL void TestConfigure(const char* key, const char* value)
{
    Library& library = Lib();
    std::string k(key);
    std::string v(value);
    if (k == "fastmask") {
        library.fastMask = static_cast<ViUInt32>(std::strtoul(value, nullptr, 0));
    } else if (k == "fastusable") {
        library.fastUsable = static_cast<ViUInt32>(std::strtoul(value, nullptr, 0));
    } else if (k == "serials") {
        std::stringstream list(v);
        for (std::string item; std::getline(list, item, ',');) {
            library.serials.push_back(static_cast<ViInt32>(std::strtol(item.c_str(), nullptr, 10)));
        }
    } else if (k == "entries") {
        std::stringstream list(v);
        for (std::string item; std::getline(list, item, ';');)
            library.entries.push_back(item);
    } else if (k == "clearlog") {
        library.log.clear();
    } else {
        library.instrument.Configure(k, v);
    }
}
