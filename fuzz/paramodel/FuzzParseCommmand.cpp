// Fuzz target for the fast-setting command parser. The first byte picks the instrument type
// (its low two bits; '0'..'3' in the seed files), the rest is the command line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "DeviceIdInfo.h"
#include "PCIeDeviceInfo.h"

namespace {

constexpr int kMaxParts = CPcieDeviceInfo::MAXPARTS;

void Require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

// Results of one call, in buffers of exactly the given size so that the sanitizer sees any
// write past them.
struct Result {
    Result(int nOutCap, int nArrayCap)
        : out(new char[static_cast<std::size_t>(nOutCap)]),
          paraId(new int[static_cast<std::size_t>(nArrayCap)]()),
          type(new int[static_cast<std::size_t>(nArrayCap)]()),
          select(new int[static_cast<std::size_t>(nArrayCap)]()),
          value(new double[static_cast<std::size_t>(nArrayCap)]())
    {
    }

    std::unique_ptr<char[]> out;
    std::unique_ptr<int[]> paraId, type, select;
    std::unique_ptr<double[]> value;
    int nBytesOut = -1;
    int nFound = 0;
};

int Parse(int nType, const char* line, int nBytes, Result& r, int nOutCap, int nArrayCap)
{
    r.nFound = CPcieDeviceInfo::ParseCommmand(nType, line, nBytes, r.out.get(), nOutCap, r.nBytesOut, r.paraId.get(),
                                              r.type.get(), r.select.get(), r.value.get(), nArrayCap);
    return r.nFound;
}

std::size_t TextLength(const char* line, std::size_t n)
{
    const void* nul = std::memchr(line, '\0', n);
    return nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - line) : n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 1 || size > 1u << 20) {
        return 0;
    }
    const int nType = data[0] & 3;
    const char* line = reinterpret_cast<const char*>(data + 1);
    const int nBytes = static_cast<int>(size - 1);
    const int nOutCap = (nBytes < CPcieDeviceInfo::MAXCHARS ? nBytes : CPcieDeviceInfo::MAXCHARS) + 2;

    // The trusting form, given exactly the room it documents.
    Result first(nOutCap, kMaxParts);
    int nBytesOut = -1;
    const int nFound =
        CPcieDeviceInfo::ParseCommmand(nType, line, nBytes, first.out.get(), nBytesOut, first.paraId.get(),
                                       first.type.get(), first.select.get(), first.value.get());
    first.nBytesOut = nBytesOut;

    Require(first.nBytesOut >= 0);
    if (nType == DEVICETYPE_UNKNOWN) {
        Require(nFound == 0 && first.out[0] == '\0' && first.nBytesOut == 0);
        return 0;
    }
    const std::size_t nText = TextLength(line, static_cast<std::size_t>(nBytes));
    if (nText > static_cast<std::size_t>(CPcieDeviceInfo::MAXCHARS)) {
        Require(nFound == CPcieDeviceInfo::PARSESTATUS_LINE_TOO_LONG);
        return 0;
    }
    if (nFound < 0) {
        Require(nFound == CPcieDeviceInfo::PARSESTATUS_TOO_MANY_PARTS);
        Require(first.out[0] == '\0' && first.nBytesOut == 0);
        return 0;
    }
    Require(nFound <= kMaxParts);

    // The text passed on is the line's other parts plus a line feed, never longer than the line.
    const std::size_t nOut = std::strlen(first.out.get());
    Require(static_cast<std::size_t>(first.nBytesOut) == nOut && nOut <= nText + 1);
    Require(nOut == 0 || first.out[nOut - 1] == '\n');

    // Each command names a real row of the type's table, with that row's kind.
    const ParaInfoStruct* table = DeviceIdInfo[nType].ParaInfo;
    const int nRows = paramodel::CountParaRows(table);
    for (int k = 0; k < nFound; ++k) {
        Require(first.paraId[k] >= 1 && first.paraId[k] < nRows - 1);
        Require(first.type[k] == table[first.paraId[k]].type);
    }

    // Parsing the text passed on again finds nothing and passes it on unchanged.
    if (nOut > 0) {
        const int nAgain = static_cast<int>(nOut) - 1;
        Result again(nAgain + 2, kMaxParts);
        Require(Parse(nType, first.out.get(), nAgain, again, nAgain + 2, kMaxParts) == 0);
        Require(std::strcmp(again.out.get(), first.out.get()) == 0);
    }

    // The checked form agrees when given exactly the room used, and refuses one less.
    const int nOutExact = static_cast<int>(nOut) + 1;
    const int nArrayExact = nFound;
    Result exact(nOutExact, nArrayExact > 0 ? nArrayExact : 1);
    Require(Parse(nType, line, nBytes, exact, nOutExact, nArrayExact) == nFound);
    Require(std::strcmp(exact.out.get(), first.out.get()) == 0);
    for (int k = 0; k < nFound; ++k) {
        Require(exact.paraId[k] == first.paraId[k] && exact.type[k] == first.type[k]);
        Require(exact.select[k] == first.select[k]);
        Require(std::memcmp(&exact.value[k], &first.value[k], sizeof(double)) == 0);
    }
    if (nOut > 0) {
        Result shortOut(nOutExact - 1, kMaxParts);
        Require(Parse(nType, line, nBytes, shortOut, nOutExact - 1, kMaxParts) ==
                CPcieDeviceInfo::PARSESTATUS_OUTPUT_TOO_SMALL);
    }
    if (nFound > 0) {
        Result fewer(nOutExact, nFound - 1 > 0 ? nFound - 1 : 1);
        Require(Parse(nType, line, nBytes, fewer, nOutExact, nFound - 1) ==
                CPcieDeviceInfo::PARSESTATUS_ARRAYS_TOO_SMALL);
    }
    return 0;
}
