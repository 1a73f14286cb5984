/*
 * Routes a VISA-shaped API to one of three libraries loaded at run time, and keeps resource
 * managers and sessions in one fixed table of slots. ioOpenDefaultRM loads every backend kind and
 * reserves a slot tagged as a resource manager. ioOpen picks a backend from the resource string,
 * opens that library's own resource manager and session, and records both in the table. Each later
 * call looks up the handle, checks its tag and owner, and forwards to the export named by prefix
 * plus base name in the session's library. Closing the last session of a resource manager also
 * closes the manager, and closing a manager drops one reference on each backend.
 */
#include "binder.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <type_traits>

#include "dynamic_library.h"
#include "pcierelay.h"
#include "resource_route.h"
#include "socketrelay.h"

namespace {

// The types come from the LAN library's header (the functions are only named, never linked), so
// a signature change there breaks this build instead of a call at run time. The PCIe library and
// every other name a type serves must agree with them.
using FnOpenDefaultRM = decltype(&scOpenDefaultRM);
using FnClose = decltype(&scClose);
using FnOpen = decltype(&scOpen);
using FnStatusDesc = decltype(&scStatusDesc);
using FnSetAttribute = decltype(&scSetAttribute);
using FnGetAttribute = decltype(&scGetAttribute);
using FnTransfer = decltype(&scWrite);
using FnVFormat = decltype(&scVPrintf);
using FnVQueryf = decltype(&scVQueryf);
using FnSetBuf = decltype(&scSetBuf);
using FnSupported = decltype(&scFastSettingSupported);
using FnSetReal64 = decltype(&scFastSetReal64);
using FnSetInt32 = decltype(&scFastSetInt32);
using FnSetMultiple = decltype(&scFastSetMultiple);
using FnControlMessage = decltype(&scFastSendControlMessage);
using FnQueryReal64 = decltype(&scFastQueryReal64);
using FnQueryInt32 = decltype(&scFastQueryInt32);
using FnEnumeratePCIe = decltype(&pcEnumeratePCIeDevices);
using FnEnumerateSocket = decltype(&scEnumerateSocketDevices);

// The va_list of some targets is a pointer type with attributes, which comparing function types
// would warn about; the comparison itself is exact.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wignored-attributes"
template <typename A, typename B>
constexpr bool kSame = std::is_same_v<A, B>;
// Exports that share one binder type must have identical signatures, or a call through that type
// would pass the wrong arguments; a mismatch stops the build here.
static_assert(kSame<FnTransfer, decltype(&scRead)> && kSame<FnVFormat, decltype(&scVScanf)> &&
                  kSame<FnSupported, decltype(&scFastQuerySupported)>,
              "one binder type serves these exports");
// Every PCIe export the binder calls is checked against the LAN type used for it, because one
// function table layout and one set of call sites serve both libraries.
static_assert(kSame<FnOpenDefaultRM, decltype(&pcOpenDefaultRM)> && kSame<FnClose, decltype(&pcClose)> &&
                  kSame<FnOpen, decltype(&pcOpen)> && kSame<FnStatusDesc, decltype(&pcStatusDesc)> &&
                  kSame<FnSetAttribute, decltype(&pcSetAttribute)> &&
                  kSame<FnGetAttribute, decltype(&pcGetAttribute)> && kSame<FnTransfer, decltype(&pcWrite)> &&
                  kSame<FnTransfer, decltype(&pcRead)> && kSame<FnVFormat, decltype(&pcVPrintf)> &&
                  kSame<FnVFormat, decltype(&pcVScanf)> && kSame<FnVQueryf, decltype(&pcVQueryf)> &&
                  kSame<FnSetBuf, decltype(&pcSetBuf)> && kSame<FnSupported, decltype(&pcFastSettingSupported)> &&
                  kSame<FnSupported, decltype(&pcFastQuerySupported)> &&
                  kSame<FnSetReal64, decltype(&pcFastSetReal64)> && kSame<FnSetInt32, decltype(&pcFastSetInt32)> &&
                  kSame<FnSetMultiple, decltype(&pcFastSetMultiple)> &&
                  kSame<FnControlMessage, decltype(&pcFastSendControlMessage)> &&
                  kSame<FnQueryReal64, decltype(&pcFastQueryReal64)> &&
                  kSame<FnQueryInt32, decltype(&pcFastQueryInt32)>,
              "the two relay libraries export the same signatures");
#pragma GCC diagnostic pop

// A resource-manager handle is its slot index in the low 16 bits plus IO_RM_HANDLE_FLAG: slot 7
// gives 0x10007, and masking gives back 7.
constexpr ViUInt32 kSlotIndexMask = 0xFFFFu;
// Tags tell which kind of record occupies a slot; each lookup rejects a record whose tag does not
// match the kind of handle asked for.
constexpr int32_t kResourceManagerTag = 98723;
constexpr int32_t kSessionTag = 78233;
// Sent as the first fast setting when fast mode is switched on, as parameter 0 with this value.
constexpr ViUInt32 kDriverVersionParameter = 0;
constexpr ViInt32 kDriverVersion = 260;
// Control message values chosen by IO_ATTR_ASYNC_SETTINGS: nonzero sends the asynchronous value,
// zero the synchronous one.
constexpr ViInt32 kControlSynchronous = 1;
constexpr ViInt32 kControlAsynchronous = 2;

// One loaded library: its handle, how many holders keep it loaded, and its exports indexed by
// BaseFunction. An export the library lacks stays null, and calls through it answer
// VI_ERROR_NSUP_OPER.
struct Backend {
    LibraryHandle library = nullptr;
    int32_t loadCount = 0;
    void* functions[FN_COUNT] = {};
};

// Indexed by BackendKind, so its order follows kBackendKinds.
Backend g_backends[BACKEND_COUNT];

// The content of one slot, either a resource manager or a session as its tag says; fields the
// other kind uses stay at their defaults.
struct Record {
    int32_t tag = 0;
    BackendKind kind = BACKEND_VISA;
    // Copied from the route at open time and returned for VI_ATTR_INTF_TYPE without asking the
    // library.
    ViUInt16 interfaceType = 0;
    // Resource manager: false while the slot is only reserved by ioOpenDefaultRM.
    bool opened = false;
    // The library's own resource manager handle, set by ioOpen and closed together with this
    // record.
    ViSession libraryRm = 0;
    // Session: library calls are made only once the library's Open succeeded, because the
    // relay libraries hand out 0 as a real session handle.
    bool libraryOpened = false;
    ViSession librarySession = 0;
    // Kept by the binder alone, set and read through IO_ATTR_USER_DATA.
    ViUInt32 userData = 0;
    // Nonzero lets the support queries reach the library, and lets ioGetAttribute ask the library
    // for IO_ATTR_FAST_MODE.
    ViUInt32 fastMode = 0;
    ViUInt32 asyncSettings = 0;
    // Handle of the resource manager that opened this session, flag bit included; OwnedSession
    // refuses the session once that slot no longer holds a resource manager.
    ViSession owner = 0;
};

// Owns every record. Slot 0 is never handed out, so 0 never names a session or a resource manager,
// and the 0 that ioOpen writes on early failure names nothing.
std::unique_ptr<Record> g_slots[IO_SESSION_SLOTS];
// Resource managers handed out as IO_NO_HANDLE still hold their library references.
int g_unslottedResourceManagers = 0;

// Casts a stored export to the caller's function type; that type must match the export's real
// signature, which the asserts above check for the shared types.
template <typename Fn>
Fn BackendFunction(BackendKind kind, BaseFunction fn)
{
    return reinterpret_cast<Fn>(g_backends[kind].functions[fn]);
}

// Linear search from slot 1; returns -1 when all 99 usable slots are taken.
int FindFreeSlot()
{
    for (int i = 1; i < IO_SESSION_SLOTS; ++i) {
        if (!g_slots[i])
            return i;
    }
    return -1;
}

// Rejects handles without the flag, indexes past the table, empty slots and slots holding a
// session, so a stale handle whose slot now holds a session gives null.
Record* ResourceManagerRecord(ViSession handle)
{
    if ((handle & IO_RM_HANDLE_FLAG) == 0)
        return nullptr;
    ViUInt32 index = handle & kSlotIndexMask;
    if (index >= static_cast<ViUInt32>(IO_SESSION_SLOTS) || !g_slots[index])
        return nullptr;
    Record* record = g_slots[index].get();
    return record->tag == kResourceManagerTag ? record : nullptr;
}

Record* SessionRecord(ViSession handle)
{
    // A handle with the flag bit is a resource manager, and IO_NO_HANDLE carries that bit too, so
    // neither reaches the table here.
    if ((handle & IO_RM_HANDLE_FLAG) != 0 || handle >= static_cast<ViSession>(IO_SESSION_SLOTS)) {
        return nullptr;
    }
    Record* record = g_slots[handle].get();
    return (record != nullptr && record->tag == kSessionTag) ? record : nullptr;
}

// A session record whose owner still exists.
Record* OwnedSession(ViSession vi)
{
    Record* session = SessionRecord(vi);
    // A session is usable only while its owner's slot still holds a resource manager record.
    if (session == nullptr || ResourceManagerRecord(session->owner) == nullptr)
        return nullptr;
    return session;
}

// The library function serving a session, with the library's own session handle.
template <typename Fn>
Fn SessionFunction(ViSession vi, BaseFunction fn, ViSession* librarySession)
{
    Record* session = OwnedSession(vi);
    // Null for an unknown handle, an orphaned session or a session whose library open failed;
    // every forwarding call turns null into VI_ERROR_NSUP_OPER.
    if (session == nullptr || !session->libraryOpened)
        return nullptr;
    *librarySession = session->librarySession;
    return BackendFunction<Fn>(session->kind, fn);
}

// Used while a resource manager tears down its sessions; the library's close status is dropped
// because the manager's own close status is the one returned.
void CloseLibrarySession(const Record& session)
{
    if (!session.libraryOpened)
        return;
    auto close = BackendFunction<FnClose>(session.kind, FN_CLOSE);
    if (close != nullptr)
        close(session.librarySession);
}

// Handles both a slotted manager and IO_NO_HANDLE. Status stays VI_ERROR_NSUP_OPER when no library
// manager was opened, yet the slot and the backend references are still released.
ViStatus CloseResourceManager(ViSession handle)
{
    ViStatus status = VI_ERROR_NSUP_OPER;
    bool release = false;
    if (handle == IO_NO_HANDLE) {
        // Each IO_NO_HANDLE handed out by ioOpenDefaultRM counts once, so a close beyond that
        // count releases nothing.
        if (g_unslottedResourceManagers > 0) {
            --g_unslottedResourceManagers;
            release = true;
        }
    } else if (Record* rm = ResourceManagerRecord(handle)) {
        // Sessions die with their resource manager, as in VISA.
        for (auto& slot : g_slots) {
            if (slot && slot->tag == kSessionTag && slot->owner == handle) {
                CloseLibrarySession(*slot);
                slot.reset();
            }
        }
        if (rm->opened) {
            auto close = BackendFunction<FnClose>(rm->kind, FN_CLOSE);
            if (close != nullptr)
                status = close(rm->libraryRm);
        }
        // The slot is freed after its sessions, so a later lookup of this handle returns null.
        g_slots[handle & kSlotIndexMask].reset();
        release = true;
    }
    // Balances the LoadBackend of every kind done by ioOpenDefaultRM; ReleaseBackend skips a kind
    // that never loaded.
    if (release) {
        for (int kind = 0; kind < BACKEND_COUNT; ++kind)
            ReleaseBackend(static_cast<BackendKind>(kind));
    }
    return status;
}

// Closes the library session only while its owner exists, then frees the slot, and closes the
// owner too when this was its last session. With two sessions on one manager, the first close
// leaves one and keeps the manager; the second leaves zero and calls ioClose on the manager.
ViStatus CloseSession(ViSession vi, Record* session)
{
    ViStatus status = VI_ERROR_NSUP_OPER;
    if (ResourceManagerRecord(session->owner) != nullptr && session->libraryOpened) {
        auto close = BackendFunction<FnClose>(session->kind, FN_CLOSE);
        if (close != nullptr)
            status = close(session->librarySession);
    }
    // Copied before reset, because reset destroys the record that holds it.
    ViSession owner = session->owner;
    g_slots[vi].reset();
    int left = 0;
    for (const auto& slot : g_slots) {
        if (slot && slot->tag == kSessionTag && slot->owner == owner)
            ++left;
    }
    if (left == 0)
        ioClose(owner);
    return status;
}

// Reports 0 instead of an error when fast mode is off or the library lacks the export, so callers
// can simply test the flag; an unknown handle also yields 0 with VI_SUCCESS.
ViStatus CheckSupported(ViSession vi, BaseFunction fn, ViUInt32 parameterId, ViPUInt32 supported)
{
    if (supported == nullptr)
        return VI_ERROR_USER_BUF;
    *supported = 0;
    Record* session = OwnedSession(vi);
    if (session == nullptr || session->fastMode == 0)
        return VI_SUCCESS;
    ViSession library = 0;
    auto check = SessionFunction<FnSupported>(vi, fn, &library);
    if (check == nullptr)
        return VI_SUCCESS;
    return check(library, parameterId, supported);
}

}  // namespace

// Reference counted: only the first successful load opens the library and resolves exports, and
// each later call only increments the count. A failed load leaves the count at 0, so the next call
// tries again. Export names are prefix plus base name: "sc" and "Write" give "scWrite".
void LoadBackend(BackendKind kind)
{
    Backend& backend = g_backends[kind];
    if (backend.loadCount > 0) {
        ++backend.loadCount;
        return;
    }
    backend.library = LoadLibraryByName(kBackendKinds[kind].fileName);
    if (backend.library == nullptr)
        return;
    for (int fn = 0; fn < FN_COUNT; ++fn) {
        char name[kExportNameSize];
        std::snprintf(name, sizeof name, "%s%s", kBackendKinds[kind].prefix, kBaseNames[fn]);
        backend.functions[fn] = FindExport(backend.library, name);
    }
    backend.loadCount = 1;
}

// Ignores kinds that are not loaded, so it may be called for every kind. At zero the exports are
// cleared before unloading, so BackendFunction returns null and never a pointer into an unloaded
// library.
void ReleaseBackend(BackendKind kind)
{
    Backend& backend = g_backends[kind];
    if (backend.library == nullptr || backend.loadCount <= 0)
        return;
    if (--backend.loadCount > 0)
        return;
    for (auto& fn : backend.functions)
        fn = nullptr;
    UnloadLibrary(backend.library);
    backend.library = nullptr;
}

bool BackendLoaded(BackendKind kind)
{
    return g_backends[kind].library != nullptr;
}

int BackendLoadCount(BackendKind kind)
{
    return g_backends[kind].loadCount;
}

// Loads every kind and reserves a slot even when no library loaded; it then returns
// VI_ERROR_LIBRARY_NFOUND together with a handle the caller must still close to balance the loads.
ViStatus ioOpenDefaultRM(ViPSession rm)
{
    if (rm == nullptr)
        return VI_ERROR_USER_BUF;
    bool anyLoaded = false;
    for (int kind = 0; kind < BACKEND_COUNT; ++kind) {
        LoadBackend(static_cast<BackendKind>(kind));
        anyLoaded = anyLoaded || BackendLoaded(static_cast<BackendKind>(kind));
    }
    ViStatus status = anyLoaded ? VI_SUCCESS : VI_ERROR_LIBRARY_NFOUND;
    int slot = FindFreeSlot();
    // With the table full the caller gets IO_NO_HANDLE, and the count lets ioClose on that value
    // release the library references taken above.
    if (slot < 0) {
        std::printf("Device list full\n");
        *rm = IO_NO_HANDLE;
        ++g_unslottedResourceManagers;
        return status;
    }
    // Reserved at once, so that no session or second resource manager takes the slot.
    auto record = std::make_unique<Record>();
    record->tag = kResourceManagerTag;
    g_slots[slot] = std::move(record);
    *rm = static_cast<ViSession>(slot) | IO_RM_HANDLE_FLAG;
    return status;
}

ViStatus ioOpen(ViSession rm, ViConstString resource, ViAccessMode mode, ViUInt32 timeout, ViPSession vi)
{
    if (vi == nullptr || resource == nullptr)
        return VI_ERROR_USER_BUF;
    *vi = 0;
    // Accepts only a resource manager handle from ioOpenDefaultRM.
    Record* rmRecord = ResourceManagerRecord(rm);
    if (rmRecord == nullptr)
        return VI_ERROR_NSUP_OPER;

    // The route gives the backend kind and interface type for this resource; whether the LAN relay
    // is loaded is passed into the choice.
    BackendRoute route = ChooseBackend(resource, BackendLoaded(BACKEND_SOCKET));
    ViSession libraryRm = 0;
    ViStatus status;
    if (BackendLoaded(route.kind)) {
        auto openRm = BackendFunction<FnOpenDefaultRM>(route.kind, FN_OPEN_DEFAULT_RM);
        status = openRm != nullptr ? openRm(&libraryRm) : VI_ERROR_NSUP_OPER;
    } else {
        std::printf("Required Library %s NOT open\n", kBackendKinds[route.kind].fileName);
        status = VI_ERROR_LIBRARY_NFOUND;
    }
    // The manager record takes the kind and library manager of this open; ioGetAttribute and
    // CloseResourceManager read them from here.
    rmRecord->opened = true;
    rmRecord->kind = route.kind;
    rmRecord->libraryRm = libraryRm;
    rmRecord->interfaceType = route.interfaceType;

    int slot = FindFreeSlot();
    if (slot < 0) {
        std::printf("Device list full\n");
        *vi = IO_NO_HANDLE;
        // Nothing could reach a library session opened now, so none is opened.
        return status;
    }
    // The session slot is created even when the library manager failed, so the caller gets a
    // handle to close; calls on it answer VI_ERROR_NSUP_OPER because libraryOpened stays false.
    auto session = std::make_unique<Record>();
    session->tag = kSessionTag;
    session->kind = route.kind;
    session->interfaceType = route.interfaceType;
    session->owner = rm;
    Record* record = session.get();
    g_slots[slot] = std::move(session);
    *vi = static_cast<ViSession>(slot);
    if (status != VI_SUCCESS)
        return status;

    auto open = BackendFunction<FnOpen>(route.kind, FN_OPEN);
    if (open == nullptr)
        return VI_ERROR_NSUP_OPER;
    // Copied because the library's Open takes a non-const string.
    std::string copy(resource);
    ViSession librarySession = 0;
    status = open(libraryRm, copy.data(), mode, timeout, &librarySession);
    // Positive VISA statuses are warnings returned with the session open, so they count as success
    // here.
    if (status >= VI_SUCCESS) {
        record->librarySession = librarySession;
        record->libraryOpened = true;
    }
    return status;
}

// The flag bit alone picks which close runs; IO_NO_HANDLE carries the bit and so goes to
// CloseResourceManager.
ViStatus ioClose(ViObject handle)
{
    if ((handle & IO_RM_HANDLE_FLAG) != 0)
        return CloseResourceManager(handle);
    Record* session = SessionRecord(handle);
    if (session == nullptr)
        return VI_ERROR_NSUP_OPER;
    return CloseSession(handle, session);
}

ViStatus ioStatusDesc(ViObject vi, ViStatus status, ViChar text[])
{
    // A handle that is not a session, such as a manager handle or 0, gets its text from the VISA
    // library, which is called with session 0.
    BackendKind kind = BACKEND_VISA;
    if (Record* session = SessionRecord(vi)) {
        if (ResourceManagerRecord(session->owner) == nullptr)
            return VI_ERROR_NSUP_OPER;
        kind = session->kind;
    }
    auto describe = BackendFunction<FnStatusDesc>(kind, FN_STATUS_DESC);
    if (describe == nullptr || text == nullptr)
        return VI_ERROR_NSUP_OPER;
    return describe(0, status, text);
}

// Fast mode, async settings and user data are binder attributes; every other attribute goes to the
// session's library.
ViStatus ioSetAttribute(ViObject vi, ViAttr attribute, ViAttrState value)
{
    Record* session = OwnedSession(vi);
    if (session == nullptr)
        return VI_ERROR_NSUP_OPER;
    const bool hasControl = BackendFunction<FnControlMessage>(session->kind, FN_FAST_SEND_CONTROL_MESSAGE) != nullptr;
    ViSession library = 0;
    switch (attribute) {
    case IO_ATTR_FAST_MODE:
        // Without a control-message export the value is accepted but not stored, so ioGetAttribute
        // keeps reporting fast mode 0.
        if (!hasControl)
            return VI_SUCCESS;
        session->fastMode = static_cast<ViUInt32>(value);
        if (session->fastMode == 0)
            return VI_SUCCESS;
        // Switching fast mode on sends the driver version first, and that call's status becomes
        // the result.
        return ioFastSetInt32(vi, kDriverVersionParameter, kDriverVersion);
    case IO_ATTR_ASYNC_SETTINGS: {
        if (!hasControl)
            return VI_SUCCESS;
        // Stored before the library call, so ioGetAttribute reports the new value even if the
        // control message fails.
        session->asyncSettings = static_cast<ViUInt32>(value);
        auto control = SessionFunction<FnControlMessage>(vi, FN_FAST_SEND_CONTROL_MESSAGE, &library);
        if (control == nullptr)
            return VI_ERROR_NSUP_OPER;
        return control(library, session->asyncSettings != 0 ? kControlAsynchronous : kControlSynchronous);
    }
    case IO_ATTR_USER_DATA:
        session->userData = static_cast<ViUInt32>(value);
        return VI_SUCCESS;
    default: {
        auto set = SessionFunction<FnSetAttribute>(vi, FN_SET_ATTRIBUTE, &library);
        return set != nullptr ? set(library, attribute, value) : VI_ERROR_NSUP_OPER;
    }
    }
}

ViStatus ioGetAttribute(ViObject handle, ViAttr attribute, void* value)
{
    if (value == nullptr)
        return VI_ERROR_USER_BUF;
    // Manufacturer attributes are read from the resource manager's library manager, which exists
    // only after an ioOpen on that manager.
    if (attribute == VI_ATTR_RSRC_MANF_NAME || attribute == VI_ATTR_RSRC_MANF_ID) {
        Record* rm = ResourceManagerRecord(handle);
        if (rm == nullptr || !rm->opened)
            return VI_ERROR_NSUP_OPER;
        auto get = BackendFunction<FnGetAttribute>(rm->kind, FN_GET_ATTRIBUTE);
        return get != nullptr ? get(rm->libraryRm, attribute, value) : VI_ERROR_NSUP_OPER;
    }
    // Reading binder attributes needs no live owner, except for the interface type; library
    // attributes still need one through SessionFunction.
    Record* session = SessionRecord(handle);
    if (session == nullptr)
        return VI_ERROR_NSUP_OPER;
    ViSession library = 0;
    switch (attribute) {
    case IO_ATTR_FAST_MODE:
        // Off reports 0 without asking the library.
        if (session->fastMode == 0) {
            *static_cast<ViUInt32*>(value) = 0;
            return VI_SUCCESS;
        }
        break;  // the library tells whether its fast channel is usable
    case IO_ATTR_ASYNC_SETTINGS:
        *static_cast<ViUInt32*>(value) = session->asyncSettings;
        return VI_SUCCESS;
    case IO_ATTR_USER_DATA:
        *static_cast<ViUInt32*>(value) = session->userData;
        return VI_SUCCESS;
    // Returns the owner handle with its flag bit.
    case VI_ATTR_RM_SESSION:
        *static_cast<ViUInt32*>(value) = session->owner;
        return VI_SUCCESS;
    case VI_ATTR_INTF_TYPE:
        if (ResourceManagerRecord(session->owner) == nullptr)
            return VI_ERROR_NSUP_OPER;
        *static_cast<ViUInt16*>(value) = session->interfaceType;
        return VI_SUCCESS;
    default:
        break;
    }
    auto get = SessionFunction<FnGetAttribute>(handle, FN_GET_ATTRIBUTE, &library);
    return get != nullptr ? get(library, attribute, value) : VI_ERROR_NSUP_OPER;
}

// The transfer and formatted calls below resolve the export through SessionFunction and pass the
// library's own session handle in place of the binder's.
ViStatus ioWrite(ViSession vi, ViBuf buffer, ViUInt32 count, ViPUInt32 returnCount)
{
    ViSession library = 0;
    auto write = SessionFunction<FnTransfer>(vi, FN_WRITE, &library);
    return write != nullptr ? write(library, buffer, count, returnCount) : VI_ERROR_NSUP_OPER;
}

ViStatus ioRead(ViSession vi, ViPBuf buffer, ViUInt32 count, ViPUInt32 returnCount)
{
    ViSession library = 0;
    auto read = SessionFunction<FnTransfer>(vi, FN_READ, &library);
    return read != nullptr ? read(library, buffer, count, returnCount) : VI_ERROR_NSUP_OPER;
}

// The variable arguments are packed into a va_list for the library's v-form export; const is cast
// away because that export takes a mutable format.
ViStatus ioPrintf(ViSession vi, ViConstString format, ...)
{
    ViSession library = 0;
    auto print = SessionFunction<FnVFormat>(vi, FN_VPRINTF, &library);
    if (print == nullptr)
        return VI_ERROR_NSUP_OPER;
    va_list args;
    va_start(args, format);
    ViStatus status = print(library, const_cast<ViString>(format), args);
    va_end(args);
    return status;
}

ViStatus ioScanf(ViSession vi, ViConstString format, ...)
{
    ViSession library = 0;
    auto scan = SessionFunction<FnVFormat>(vi, FN_VSCANF, &library);
    if (scan == nullptr)
        return VI_ERROR_NSUP_OPER;
    va_list args;
    va_start(args, format);
    ViStatus status = scan(library, const_cast<ViString>(format), args);
    va_end(args);
    return status;
}

// va_start begins after readFormat, the last named parameter, so one argument list serves both
// formats in order.
ViStatus ioQueryf(ViSession vi, ViConstString writeFormat, ViConstString readFormat, ...)
{
    ViSession library = 0;
    auto query = SessionFunction<FnVQueryf>(vi, FN_VQUERYF, &library);
    if (query == nullptr)
        return VI_ERROR_NSUP_OPER;
    va_list args;
    va_start(args, readFormat);
    ViStatus status = query(library, const_cast<ViString>(writeFormat), const_cast<ViString>(readFormat), args);
    va_end(args);
    return status;
}

ViStatus ioSetBuf(ViSession vi, ViUInt16 mask, ViUInt32 size)
{
    ViSession library = 0;
    auto setBuf = SessionFunction<FnSetBuf>(vi, FN_SET_BUF, &library);
    return setBuf != nullptr ? setBuf(library, mask, size) : VI_ERROR_NSUP_OPER;
}

// The Close function type is reused because the clear export is called with just the session
// handle.
ViStatus ioClear(ViObject vi)
{
    ViSession library = 0;
    auto clear = SessionFunction<FnClose>(vi, FN_CLEAR, &library);
    return clear != nullptr ? clear(library) : VI_ERROR_NSUP_OPER;
}

// Both support queries share CheckSupported and differ only in the export they reach.
ViStatus ioFastSettingSupported(ViSession vi, ViUInt32 parameterId, ViPUInt32 supported)
{
    return CheckSupported(vi, FN_FAST_SETTING_SUPPORTED, parameterId, supported);
}

ViStatus ioFastQuerySupported(ViSession vi, ViUInt32 parameterId, ViPUInt32 supported)
{
    return CheckSupported(vi, FN_FAST_QUERY_SUPPORTED, parameterId, supported);
}

// Fast set and query calls forward unchanged; they need an opened library session but not fast
// mode switched on.
ViStatus ioFastSetReal64(ViSession vi, ViUInt32 parameterId, ViReal64 value)
{
    ViSession library = 0;
    auto set = SessionFunction<FnSetReal64>(vi, FN_FAST_SET_REAL64, &library);
    return set != nullptr ? set(library, parameterId, value) : VI_ERROR_NSUP_OPER;
}

ViStatus ioFastSetInt32(ViSession vi, ViUInt32 parameterId, ViInt32 value)
{
    ViSession library = 0;
    auto set = SessionFunction<FnSetInt32>(vi, FN_FAST_SET_INT32, &library);
    return set != nullptr ? set(library, parameterId, value) : VI_ERROR_NSUP_OPER;
}

ViStatus ioFastSetMultiple(ViSession vi, const ParaItem* list, ViInt32 count)
{
    ViSession library = 0;
    auto set = SessionFunction<FnSetMultiple>(vi, FN_FAST_SET_MULTIPLE, &library);
    return set != nullptr ? set(library, list, count) : VI_ERROR_NSUP_OPER;
}

ViStatus ioFastQueryReal64(ViSession vi, ViUInt32 parameterId, ViReal64* value)
{
    ViSession library = 0;
    auto query = SessionFunction<FnQueryReal64>(vi, FN_FAST_QUERY_REAL64, &library);
    return query != nullptr ? query(library, parameterId, value) : VI_ERROR_NSUP_OPER;
}

ViStatus ioFastQueryInt32(ViSession vi, ViUInt32 parameterId, ViInt32* value)
{
    ViSession library = 0;
    auto query = SessionFunction<FnQueryInt32>(vi, FN_FAST_QUERY_INT32, &library);
    return query != nullptr ? query(library, parameterId, value) : VI_ERROR_NSUP_OPER;
}

// Loads the PCIe library for this call and releases it afterwards, so it stays loaded only while a
// resource manager also holds it; count is set to 0 on any failure.
ViStatus ioEnumeratePCIeDevices(ViInt32 vendorId, ViInt32 deviceId, ViInt32* serialNumbers, ViInt32* count)
{
    LoadBackend(BACKEND_PCIE);
    if (!BackendLoaded(BACKEND_PCIE)) {
        std::printf("Required Library %s NOT open\n", kBackendKinds[BACKEND_PCIE].fileName);
        if (count != nullptr)
            *count = 0;
        return VI_ERROR_NSUP_OPER;
    }
    auto enumerate = BackendFunction<FnEnumeratePCIe>(BACKEND_PCIE, FN_ENUMERATE_PCIE_DEVICES);
    ViStatus status = (enumerate != nullptr && count != nullptr) ? enumerate(vendorId, deviceId, serialNumbers, count)
                                                                 : VI_ERROR_NSUP_OPER;
    ReleaseBackend(BACKEND_PCIE);
    if (status != VI_SUCCESS && count != nullptr)
        *count = 0;
    return status;
}

// Same load, call and release pattern for the LAN relay; on failure count is left as it was.
ViStatus ioEnumerateSocketDevices(ViPString entries, ViPInt32 count)
{
    LoadBackend(BACKEND_SOCKET);
    if (!BackendLoaded(BACKEND_SOCKET)) {
        std::printf("Required Library %s NOT open\n", kBackendKinds[BACKEND_SOCKET].fileName);
        return VI_ERROR_NSUP_OPER;
    }
    auto enumerate = BackendFunction<FnEnumerateSocket>(BACKEND_SOCKET, FN_ENUMERATE_SOCKET_DEVICES);
    ViStatus status = (enumerate != nullptr && count != nullptr) ? enumerate(entries, count) : VI_ERROR_NSUP_OPER;
    ReleaseBackend(BACKEND_SOCKET);
    return status;
}
