// The handle count the open-and-close rounds rely on sees handles come and go.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "process_handles.h"

namespace {

TEST(ProcessHandles, CountFollowsEventsOpenedAndClosed)
{
    constexpr DWORD kEvents = 5;
    const DWORD before = processhandles::Count();
    std::vector<HANDLE> events;
    for (DWORD i = 0; i < kEvents; ++i)
        events.push_back(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    EXPECT_EQ(processhandles::Count(), before + kEvents);
    for (HANDLE event : events)
        CloseHandle(event);
    EXPECT_EQ(processhandles::Count(), before);
}

}  // namespace
