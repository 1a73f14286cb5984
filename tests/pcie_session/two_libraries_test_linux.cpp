// Both relay libraries in one process, loaded at run time as the demo's binder loads them (and
// also into the global namespace): each keeps its own session table and capability caches, so a
// LAN session and a PCIe session with the same handle number each reach only their own instrument.
#include "relay_visa.h"
#include "sim_process.h"
#include "pcie/simpcie_control.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdlib>
#include <string>

namespace {

using FnOpenDefaultRM = ViStatus (*)(ViPSession);
using FnOpen = ViStatus (*)(ViSession, ViRsrc, ViAccessMode, ViUInt32, ViPSession);
using FnClose = ViStatus (*)(ViObject);
using FnVPrintf = ViStatus (*)(ViSession, ViString, ViVAList);
using FnVQueryf = ViStatus (*)(ViSession, ViString, ViString, ViVAList);
using FnSupported = ViStatus (*)(ViSession, ViUInt32, ViPUInt32);
using FnSetReal64 = ViStatus (*)(ViSession, ViUInt32, ViReal64);

constexpr ViUInt32 kFrequencyId = 1;
constexpr char kPcieBus[] = "pax4 type=NEL serial=100123 firmware=3.20.348\n";
constexpr char kPcieResource[] = "PCIE::0x1e5d::NEL::100123::INSTR";

// One library's exports under its prefix.
class Library {
public:
    Library(const char* path, const char* prefix, int mode) : m_prefix(prefix), m_handle(dlopen(path, mode)) {}
    ~Library()
    {
        if (m_handle) {
            dlclose(m_handle);
        }
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    bool loaded() const { return m_handle != nullptr; }
    template <class Fn>
    Fn get(const char* base) const
    {
        return reinterpret_cast<Fn>(dlsym(m_handle, (m_prefix + base).c_str()));
    }

    ViStatus Open(const std::string& resource, ViSession& vi) const
    {
        ViSession rm = 0;
        get<FnOpenDefaultRM>("OpenDefaultRM")(&rm);
        return get<FnOpen>("Open")(rm, const_cast<ViRsrc>(resource.c_str()), 0, 0, &vi);
    }
    ViStatus Printf(ViSession vi, const char* format, ...) const
    {
        va_list ap;
        va_start(ap, format);
        const ViStatus status = get<FnVPrintf>("VPrintf")(vi, const_cast<ViString>(format), ap);
        va_end(ap);
        return status;
    }
    ViStatus Queryf(ViSession vi, const char* write, const char* read, ...) const
    {
        va_list ap;
        va_start(ap, read);
        const ViStatus status =
            get<FnVQueryf>("VQueryf")(vi, const_cast<ViString>(write), const_cast<ViString>(read), ap);
        va_end(ap);
        return status;
    }
    std::string Identity(ViSession vi) const
    {
        char reply[256] = {};
        EXPECT_EQ(Queryf(vi, "*IDN?\n", "%255[^\n]", reply), VI_SUCCESS);
        return reply;
    }
    double Frequency(ViSession vi) const
    {
        double value = 0;
        EXPECT_EQ(Queryf(vi, ":FREQ?\n", "%lf", &value), VI_SUCCESS);
        return value;
    }

private:
    std::string m_prefix;
    void* m_handle;
};

class TwoLibraries : public testing::TestWithParam<int> {};

TEST_P(TwoLibraries, SameHandleNumberReachesEachLibrarysOwnInstrument)
{
    char error[256] = {};
    ASSERT_EQ(simpcie_configure(kPcieBus, error, sizeof error), 0) << error;
    // Firmware without the register channel: the LAN library answers fast questions with 0.
    simsupport::SimProcess lanInstrument({"--type", "NEL", "--serial", "200456", "--firmware", "3.20.300"});

    Library lan(SOCKETRELAY_PATH, "sc", RTLD_NOW | GetParam());
    Library pcie(PCIERELAY_PATH, "pc", RTLD_NOW | GetParam());
    ASSERT_TRUE(lan.loaded()) << dlerror();
    ASSERT_TRUE(pcie.loaded()) << dlerror();

    ViSession lanVi = 99;
    ViSession pcieVi = 98;
    ASSERT_EQ(lan.Open(lanInstrument.resource(), lanVi), VI_SUCCESS);
    ASSERT_EQ(pcie.Open(kPcieResource, pcieVi), VI_SUCCESS);
    ASSERT_EQ(lanVi, pcieVi) << "both tables start empty, so both hand out the first slot";

    EXPECT_NE(lan.Identity(lanVi).find("/200456"), std::string::npos);
    EXPECT_NE(pcie.Identity(pcieVi).find("/100123"), std::string::npos);

    // A setting through one library changes only its own instrument.
    ASSERT_EQ(lan.Printf(lanVi, ":FREQ 1500000000\n"), VI_SUCCESS);
    ASSERT_EQ(pcie.get<FnSetReal64>("FastSetReal64")(pcieVi, kFrequencyId, 2.5e9), VI_SUCCESS);
    EXPECT_EQ(lan.Frequency(lanVi), 1.5e9);
    EXPECT_EQ(pcie.Frequency(pcieVi), 2.5e9);

    // Capability caches: the PCIe instrument has its register path, the loopback LAN one has none.
    ViUInt32 pcieSupported = 0;
    ViUInt32 lanSupported = 7;
    EXPECT_EQ(pcie.get<FnSupported>("FastSettingSupported")(pcieVi, kFrequencyId, &pcieSupported), VI_SUCCESS);
    EXPECT_EQ(lan.get<FnSupported>("FastSettingSupported")(lanVi, kFrequencyId, &lanSupported), VI_SUCCESS);
    EXPECT_EQ(pcieSupported, 1u);
    EXPECT_EQ(lanSupported, 0u);

    // Closing the PCIe session leaves the LAN session with the same number alone.
    EXPECT_EQ(pcie.get<FnClose>("Close")(pcieVi), VI_SUCCESS);
    EXPECT_EQ(simpcie_is_open(4), 0);
    EXPECT_NE(lan.Identity(lanVi).find("/200456"), std::string::npos);
    EXPECT_EQ(lan.get<FnClose>("Close")(lanVi), VI_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(LoadModes, TwoLibraries, testing::Values(RTLD_LOCAL, RTLD_GLOBAL),
                         [](const testing::TestParamInfo<int>& info) {
                             return info.param == RTLD_GLOBAL ? std::string("Global") : std::string("Local");
                         });

}  // namespace
