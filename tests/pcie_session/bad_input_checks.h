// Every "pc" export with handles that name no session and with null pointers, around one open
// session `vi` of an upconverter: no crash, no write, only VISA statuses, and the refusals a
// caller can count on. Shared by the Linux suite and the Windows one, so that both builds are held
// to the same answers.
#ifndef PCIE_SESSION_BAD_INPUT_CHECKS_H
#define PCIE_SESSION_BAD_INPUT_CHECKS_H

#include <gtest/gtest.h>

#include <cstddef>
#include <ios>
#include <vector>

#include "pcierelay.h"
#include "relay_varargs.h"

namespace pciechecks {

inline bool IsVisaStatus(ViStatus status)
{
    ViChar text[256];
    return pcStatusDesc(0, status, text) == VI_SUCCESS;
}

// `resource` names the instrument of `vi`; its timeout is set short, since a scan below waits for
// a reply that never comes.
inline void CheckBadInputOnEveryExport(ViSession vi, const char* resource)
{
    constexpr ViUInt32 kFrequencyId = 1;
    constexpr ViUInt32 kUnknownId = 31;
    ASSERT_EQ(pcSetAttribute(vi, VI_ATTR_TMO_VALUE, 100), VI_SUCCESS);
    const ViSession handles[] = {vi, vi + 1, 99, 100, 0x7fffffff, 0xFFFFFFFFu, PCIERELAY_RM_HANDLE};
    for (const ViSession h : handles) {
        SCOPED_TRACE(h);
        std::vector<ViStatus> statuses;
        statuses.push_back(pcSetAttribute(h, VI_ATTR_TMO_VALUE, 100));
        statuses.push_back(pcGetAttribute(h, VI_ATTR_TMO_VALUE, nullptr));
        statuses.push_back(pcGetAttribute(h, VI_ATTR_MODEL_NAME, nullptr));
        statuses.push_back(pcGetAttribute(h, VI_ATTR_RSRC_MANF_ID, nullptr));
        statuses.push_back(pcGetAttribute(h, VI_ATTR_MANF_NAME, nullptr));
        statuses.push_back(pcWrite(h, nullptr, 5, nullptr));
        statuses.push_back(pcRead(h, nullptr, 5, nullptr));
        statuses.push_back(pcPrintf(h, nullptr));
        statuses.push_back(pcQueryf(h, nullptr, nullptr));
        statuses.push_back(pcScanf(h, nullptr));
        statuses.push_back(pcReadSTB(h, nullptr));
        statuses.push_back(pcSetBuf(h, 3, 0));
        statuses.push_back(pcStatusDesc(h, VI_ERROR_TMO, nullptr));
        statuses.push_back(pcFastSettingSupported(h, kFrequencyId, nullptr));
        statuses.push_back(pcFastQuerySupported(h, kFrequencyId, nullptr));
        statuses.push_back(pcFastSetMultiple(h, nullptr, 3));
        statuses.push_back(pcFastSetMultiple(h, nullptr, -1));
        statuses.push_back(pcFastQueryReal64(h, kFrequencyId, nullptr));
        statuses.push_back(pcFastQueryInt32(h, kFrequencyId, nullptr));
        statuses.push_back(pcFastQueryReal64(h, kUnknownId, nullptr));
        statuses.push_back(pcFastSetReal64(h, kUnknownId, 1.0));
        statuses.push_back(pcFastSetInt32(h, kUnknownId, 1));
        statuses.push_back(pcOpen(h, nullptr, 0, 0, nullptr));
        statuses.push_back(pcOpen(h, const_cast<ViRsrc>(resource), 0, 0, nullptr));
        for (std::size_t i = 0; i < statuses.size(); ++i) {
            EXPECT_TRUE(IsVisaStatus(statuses[i])) << "call " << i << " gave 0x" << std::hex << statuses[i];
        }
    }
    EXPECT_EQ(pcOpenDefaultRM(nullptr), VI_ERROR_USER_BUF);
    EXPECT_EQ(pcModuleInfo(nullptr), VI_ERROR_USER_BUF);
    EXPECT_EQ(pcWrite(vi, nullptr, 5, nullptr), VI_ERROR_USER_BUF);
    EXPECT_EQ(pcRead(vi, nullptr, 5, nullptr), VI_ERROR_USER_BUF);
    EXPECT_EQ(pcGetAttribute(vi, VI_ATTR_TMO_VALUE, nullptr), VI_ERROR_USER_BUF);
    EXPECT_EQ(pcGetAttribute(vi, VI_ATTR_MODEL_NAME, nullptr), VI_ERROR_USER_BUF);
    EXPECT_EQ(pcFastQueryReal64(vi, kFrequencyId, nullptr), VI_ERROR_USER_BUF);
    EXPECT_EQ(pcFastSettingSupported(vi, kFrequencyId, nullptr), VI_ERROR_USER_BUF);
    EXPECT_EQ(pcFastSetMultiple(vi, nullptr, 2), VI_ERROR_USER_BUF);
    EXPECT_EQ(pcPrintf(vi, nullptr), VI_ERROR_INV_FMT);
    EXPECT_EQ(pcQueryf(vi, nullptr, "%d"), VI_ERROR_INV_FMT);
    EXPECT_EQ(pcOpen(PCIERELAY_RM_HANDLE, const_cast<ViRsrc>(resource), 0, 0, nullptr), VI_ERROR_USER_BUF);
    EXPECT_EQ(pcWrite(vi, reinterpret_cast<ViBuf>(const_cast<char*>("x")), 0, nullptr), VI_ERROR_IO);
}

}  // namespace pciechecks

#endif
