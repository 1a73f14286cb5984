/*
 * Opens and closes instrument sessions and runs the basic text exchange with the instrument.
 * vhnel_init opens the resource and allocates an InstrumentRecord. It files the record in the
 * g_records slot table and stores the slot index in the session's user-data attribute, which
 * FindInstrumentRecord reads back to reach the record; vhnel_close releases the slot. Commands and
 * queries go through WriteLine, vhnel_ReadReply and vhnel_QueryString, and most are followed by
 * vhnel_CheckStatus, which polls the event status register only while the record's statusCheck
 * flag is on.
 */
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "binder.h"
#include "vhnel.h"
#include "vhnel_record.h"

namespace {

constexpr const char* kRevision = "Rev 1.5.0, 09/2015, CVI 2015";
constexpr const char* kModels[] = {"NEL"};
constexpr ViUInt32 kTimeoutMs = 10000;
constexpr ViUInt16 kBothBuffers = VI_READ_BUF | VI_WRITE_BUF;
constexpr ViUInt32 kBufferSize = 4000;
constexpr ViAccessMode kLoadConfig = 4;
constexpr long kEventStatusErrorMask = 0x3C;  // query, device, execution and command errors
constexpr ViUInt32 kReplyChunk = 2048;
constexpr int kModelFieldSize = 2048;
constexpr int kOptionReplyLength = 1024;
constexpr const char* kUninterpretedStatusText = "The status code passed to the operation could not be interpreted.";

struct OptionName {
    const char* name;
    ViInt32 bit;
};
constexpr OptionName kOptions[] = {
    {"NEL-B26", VHNEL_OPTION_B26},   {"NEL-B120", VHNEL_OPTION_B120},   {"NEL-B120V", VHNEL_OPTION_B120V},
    {"NEL-B140", VHNEL_OPTION_B140}, {"NEL-B140V", VHNEL_OPTION_B140V},
};

// Process-wide slot table shared by all sessions; a free slot holds null, and a slot's index is
// the value kept as the session's user data.
InstrumentRecord* g_records[kRecordSlots];

ViStatus WriteLine(ViSession vi, const std::string& line)
{
    std::string copy(line);
    return ioWrite(vi, reinterpret_cast<ViBuf>(copy.data()), static_cast<ViUInt32>(copy.size()), nullptr);
}

bool ModelMatches(const char* model)
{
    for (const char* entry : kModels) {
        // Prefix match only: any model text that begins with an entry passes, whatever follows it.
        if (std::strncmp(model, entry, std::strlen(entry)) == 0)
            return true;
    }
    return false;
}

}  // namespace

int AddInstrumentRecord(InstrumentRecord* record)
{
    for (int i = 0; i < kRecordSlots; ++i) {
        if (g_records[i] == nullptr) {
            g_records[i] = record;
            return i;
        }
    }
    std::printf("Pointer list full\n");
    return kRecordSlots;
}

void ReleaseInstrumentRecord(ViUInt32 index)
{
    if (index >= static_cast<ViUInt32>(kRecordSlots))
        return;
    delete g_records[index];
    g_records[index] = nullptr;
}

ViStatus FindInstrumentRecord(ViSession vi, InstrumentRecord** record)
{
    *record = nullptr;
    ViUInt32 index = 0;
    ViStatus status = ioGetAttribute(vi, IO_ATTR_USER_DATA, &index);
    if (status < VI_SUCCESS)
        return status;
    // A stored index of kRecordSlots or more still gives success but a null record, so callers
    // must test the pointer as well as the status.
    if (index < static_cast<ViUInt32>(kRecordSlots))
        *record = g_records[index];
    return VI_SUCCESS;
}

ViStatus vhnel_init(ViConstString resource, ViBoolean idQuery, ViBoolean reset, ViPSession vi)
{
    if (vi == nullptr || resource == nullptr)
        return VHNEL_ERROR_PARAMETER1;
    // Sets the process-wide C locale so that the printf and scanf of reals use a decimal point
    // whatever the user's locale is.
    std::setlocale(LC_ALL, "C");
    ViSession rm = 0;
    ViStatus status = ioOpenDefaultRM(&rm);
    if (status < VI_SUCCESS) {
        ioClose(rm);
        return status;
    }
    status = ioOpen(rm, resource, kLoadConfig, 0, vi);
    if (status < VI_SUCCESS) {
        ioClose(rm);
        *vi = 0;  // closing the resource manager ended the session too
        return status;
    }

    // The empty parentheses value-initialize the record, so options, modelIndex, statusCheck and
    // rangeCheck all start at zero.
    auto* record = new (std::nothrow) InstrumentRecord();
    if (record == nullptr)
        return VI_ERROR_ALLOC;
    int index = AddInstrumentRecord(record);
    // When the table is full the session still opens, but without a record: the marker
    // kRecordSlots is stored as user data, and every later lookup yields null.
    if (index >= kRecordSlots)
        delete record;  // no slot keeps it
    if ((status = ioSetAttribute(*vi, IO_ATTR_USER_DATA, static_cast<ViAttrState>(index))) < 0)
        return status;
    if ((status = ioPrintf(*vi, "&GTR\n")) < 0)
        return status;
    if ((status = ioSetAttribute(*vi, VI_ATTR_TMO_VALUE, kTimeoutMs)) < 0)
        return status;
    if ((status = ioSetBuf(*vi, kBothBuffers, kBufferSize)) < 0)
        return status;
    if ((status = ioSetAttribute(*vi, VI_ATTR_WR_BUF_OPER_MODE, 1)) < 0)
        return status;
    if ((status = ioSetAttribute(*vi, VI_ATTR_RD_BUF_OPER_MODE, 1)) < 0)
        return status;
    if ((status = ioSetAttribute(*vi, VI_ATTR_SEND_END_EN, 1)) < 0)
        return status;
    // Its result is ignored, and it returns success without a query either way: statusCheck is
    // still zero, or there is no record.
    vhnel_CheckStatus(*vi);

    if (idQuery == VI_TRUE) {
        char model[kModelFieldSize] = {};
        // Skips the first comma-separated field and keeps at most 2047 characters of the second,
        // leaving room for the terminator in model's 2048 bytes.
        status = ioQueryf(*vi, "*IDN?\n", "%*[^,],%2047[^,],%*[\r\n]", model);
        if (status < VI_SUCCESS)
            return status;
        if (!ModelMatches(model)) {
            if (index < kRecordSlots)
                ReleaseInstrumentRecord(static_cast<ViUInt32>(index));
            ioClose(*vi);
            ioClose(rm);
            *vi = 0;
            return VHNEL_ERROR_FAIL_ID_QUERY;
        }
        if (index < kRecordSlots)
            record->modelIndex = 0;
    }

    char options[kOptionReplyLength + 1] = {};
    // options has one byte more than the length passed, because vhnel_QueryString writes its
    // terminator at index length when a reply is too long.
    status = vhnel_QueryString(*vi, "*OPT?", options, kOptionReplyLength, VHNEL_ERROR_PARAMETER3);
    if (status < VI_SUCCESS)
        return status;
    if (index < kRecordSlots) {
        // Substring search, so a reply listing NEL-B120V also sets the NEL-B120 bit, because that
        // name is contained in it.
        for (const OptionName& option : kOptions) {
            if (std::strstr(options, option.name) != nullptr)
                record->options |= option.bit;
        }
    }
    return reset == VI_TRUE ? vhnel_reset(*vi) : vhnel_DefaultSetup(*vi);
}

ViStatus vhnel_reset(ViSession vi)
{
    ViStatus status = ioPrintf(vi, "*RST;*CLS\n");
    if (status < VI_SUCCESS)
        return status;
    return vhnel_DefaultSetup(vi);
}

ViStatus vhnel_DefaultSetup(ViSession vi)
{
    InstrumentRecord* record = nullptr;
    ViStatus status = FindInstrumentRecord(vi, &record);
    if (status < VI_SUCCESS)
        return status;
    if (record == nullptr)
        return VHNEL_ERROR_PARAMETER1;
    record->statusCheck = VI_TRUE;
    std::snprintf(record->revision, sizeof record->revision, "%s", kRevision);
    return VI_SUCCESS;
}

ViStatus vhnel_close(ViSession vi)
{
    ViUInt32 rm = 0;
    ViUInt32 index = 0;
    ViStatus status = ioGetAttribute(vi, VI_ATTR_RM_SESSION, &rm);
    if (status < VI_SUCCESS)
        return status;
    status = ioGetAttribute(vi, IO_ATTR_USER_DATA, &index);
    if (status < VI_SUCCESS)
        return status;
    ReleaseInstrumentRecord(index);
    return ioClose(vi);
}

ViStatus vhnel_CheckStatus(ViSession vi)
{
    InstrumentRecord* record = nullptr;
    ViStatus status = FindInstrumentRecord(vi, &record);
    if (status < VI_SUCCESS)
        return status;
    if (record == nullptr || record->statusCheck == VI_FALSE)
        return VI_SUCCESS;
    long eventStatus = 0;
    // Under IEEE 488.2, reading the event status register clears it, so each check sees only the
    // errors raised since the previous read.
    status = ioQueryf(vi, "*ESR?\n", "%ld", &eventStatus);
    if (status < VI_SUCCESS)
        return status;
    // 0x3C selects bits 2 to 5; e.g. a reading of 32 gives the instrument status error, while a
    // reading of 1 passes as success.
    return (eventStatus & kEventStatusErrorMask) != 0 ? VHNEL_ERROR_INSTRUMENT_STATUS : VI_SUCCESS;
}

ViStatus vhnel_WriteCommand(ViSession vi, ViConstString command)
{
    if (command == nullptr)
        return VHNEL_ERROR_PARAMETER2;
    ViStatus status = WriteLine(vi, std::string(command) + "\n");
    if (status < VI_SUCCESS)
        return status;
    return vhnel_CheckStatus(vi);
}

ViStatus vhnel_ReadReply(ViSession vi, ViChar** reply, ViUInt32* length)
{
    if (reply == nullptr || length == nullptr)
        return VHNEL_ERROR_PARAMETER2;
    *reply = nullptr;
    *length = 0;
    size_t capacity = kReplyChunk + 1;  // room for the terminating zero
    // On success the caller owns the returned buffer and must free it; on any failure it is freed
    // here and *reply stays null.
    auto* buffer = static_cast<ViChar*>(std::calloc(capacity, 1));
    if (buffer == nullptr)
        return VI_ERROR_ALLOC;
    size_t total = 0;
    ViStatus status;
    // Reading repeats only while the I/O layer reports that the requested count was reached,
    // meaning more reply bytes may follow.
    do {
        // Keeps room for one full chunk plus the terminator: after a first full read, 2049 - 2048
        // = 1, so capacity grows to 4097, the second read fills bytes 2048 to 4095, and the zero
        // goes at 4096.
        if (capacity - total < kReplyChunk + 1) {
            size_t grown = capacity + kReplyChunk;
            auto* larger = static_cast<ViChar*>(std::realloc(buffer, grown));
            if (larger == nullptr) {
                std::free(buffer);
                return VI_ERROR_ALLOC;
            }
            buffer = larger;
            capacity = grown;
        }
        ViUInt32 count = 0;
        status = ioRead(vi, reinterpret_cast<ViPBuf>(buffer + total), kReplyChunk, &count);
        if (status < VI_SUCCESS) {
            std::free(buffer);
            return status;
        }
        // Each chunk continues where the last one ended, whatever its size.
        total += count < kReplyChunk ? count : kReplyChunk;
    } while (status == VI_SUCCESS_MAX_CNT);
    buffer[total] = '\0';
    *reply = buffer;
    *length = static_cast<ViUInt32>(total);
    return status;
}

ViStatus vhnel_QueryString(ViSession vi, ViConstString query, ViChar buffer[], ViInt32 length,
                           ViStatus missingBufferStatus)
{
    // buffer must hold length + 1 bytes, and missingBufferStatus lets each caller report the
    // parameter position its own public signature uses.
    if (buffer == nullptr || length < 0)
        return missingBufferStatus;
    if (query == nullptr)
        return VHNEL_ERROR_PARAMETER2;
    ViStatus status = WriteLine(vi, std::string(query) + "\n");
    if (status < VI_SUCCESS)
        return status;
    ViChar* reply = nullptr;
    ViUInt32 replyLength = 0;
    status = vhnel_ReadReply(vi, &reply, &replyLength);
    if (status < VI_SUCCESS)
        return status;
    status = vhnel_CheckStatus(vi);
    if (status < VI_SUCCESS) {
        std::free(reply);
        return status;
    }
    if (replyLength > static_cast<ViUInt32>(length)) {
        std::memcpy(buffer, reply, static_cast<size_t>(length));
        buffer[length] = '\0';
        status = VHNEL_WARN_BUFFER_TOO_SMALL;
    } else {
        // A reply without line end is taken whole rather than leaving stale text behind.
        size_t text = std::strcspn(reply, "\r\n");
        // e.g. the reply "NEL,100\n" with length 1024 yields "NEL,100"; the line end and anything
        // after it are dropped.
        std::memcpy(buffer, reply, text);
        buffer[text] = '\0';
        status = VI_SUCCESS;
    }
    std::free(reply);
    return status;
}

ViStatus vhnel_IdentificationQuery(ViSession vi, ViChar text[])
{
    return vhnel_QueryString(vi, "*IDN?", text, VHNEL_IDENTITY_LENGTH, VHNEL_ERROR_PARAMETER2);
}

ViStatus vhnel_ErrorQueueQuery(ViSession vi, ViInt32 length, ViChar text[])
{
    return vhnel_QueryString(vi, "SYST:ERR:ALL?", text, length, VHNEL_ERROR_PARAMETER3);
}

ViStatus vhnel_error_query(ViSession vi, ViInt32* code, ViChar message[])
{
    if (code == nullptr)
        return VHNEL_ERROR_PARAMETER2;
    if (message == nullptr)
        return VHNEL_ERROR_PARAMETER3;
    ViStatus status = ioPrintf(vi, ":SYST:ERR?\n");
    if (status < VI_SUCCESS)
        return status;
    long value = *code;
    // Width keeps the text inside the caller's VHNEL_ERROR_MESSAGE_SIZE bytes.
    status = ioScanf(vi, "%ld,\"%1023[^\"]", &value, message);
    *code = static_cast<ViInt32>(value);
    return status;
}

ViStatus vhnel_error_message(ViSession vi, ViStatus status, ViChar text[])
{
    if (text == nullptr)
        return VHNEL_ERROR_PARAMETER3;
    // Table texts take precedence; only codes missing from the table go to the I/O library's
    // description.
    if (const char* known = vhnel_LookupMessage(status)) {
        std::snprintf(text, VHNEL_MESSAGE_TEXT_SIZE, "%s", known);
        return VI_SUCCESS;
    }
    ViStatus described = ioStatusDesc(vi, status, text);
    if (described != VI_SUCCESS) {
        std::snprintf(text, VHNEL_MESSAGE_TEXT_SIZE, "%s", kUninterpretedStatusText);
        return described;
    }
    return VI_SUCCESS;
}
