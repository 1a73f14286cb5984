// Discovery across the two namespaces: two instruments answer the broadcast,
// one of them never answers "*idn?".
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "net_support.h"

namespace {

// Each discovery entry is exactly this many bytes, so a guard byte placed at index kEntry shows
// any write past an entry.
constexpr size_t kEntry = SOCKETRELAY_DISCOVERY_ENTRY_SIZE;

class Discovery : public lanfast::TestHostsTest {
protected:
    // Entries of exactly the documented size, each followed by a guard byte.
    struct Entries {
        // Each entry is kEntry plus one bytes of '#', with its first byte cleared so an entry
        // discovery never writes reads back as an empty string. The pointers point into the
        // storage vectors, so storage must not be resized after construction.
        explicit Entries(size_t count) : storage(count, std::vector<char>(kEntry + 1, '#'))
        {
            for (auto& entry : storage) {
                entry[0] = '\0';
                pointers.push_back(entry.data());
            }
        }
        // Copies at most count entries and sorts them, so the comparison does not depend on which
        // instrument replied first.
        std::vector<std::string> texts(size_t count) const
        {
            std::vector<std::string> result;
            for (size_t i = 0; i < count && i < storage.size(); ++i)
                result.emplace_back(storage[i].data());
            std::sort(result.begin(), result.end());
            return result;
        }
        // A guard byte that is no longer '#' means discovery wrote past kEntry bytes.
        bool guardsIntact() const
        {
            for (const auto& entry : storage)
                if (entry[kEntry] != '#')
                    return false;
            return true;
        }
        std::vector<std::vector<char>> storage;
        std::vector<ViString> pointers;
    };
    std::string address(const char* name) const { return host(name).address; }
};

TEST_F(Discovery, CountsWithoutAList)
{
    ViInt32 count = 0;
    // A null list with a count of 0 asks for the number of instruments only.
    EXPECT_EQ(scEnumerateSocketDevices(nullptr, &count), VI_SUCCESS);
    EXPECT_EQ(count, 2);
}

TEST_F(Discovery, TooSmallAListIsReportedWithTheNumberFound)
{
    Entries entries(1);
    ViInt32 count = 1;
    // One slot for two instruments fails with VI_ERROR_ALLOC, yet the count still comes back as
    // the number found.
    EXPECT_EQ(scEnumerateSocketDevices(entries.pointers.data(), &count), VI_ERROR_ALLOC);
    EXPECT_EQ(count, 2);
    // The first reply's host is stored and left as it came.
    const std::string first = entries.storage[0].data();
    EXPECT_TRUE(first == address("answering") || first == address("mute")) << first;
    EXPECT_TRUE(entries.guardsIntact());
}

TEST_F(Discovery, EntriesNameTypeSerialAndHost)
{
    Entries entries(4);
    ViInt32 count = 4;
    ASSERT_EQ(scEnumerateSocketDevices(entries.pointers.data(), &count), VI_SUCCESS);
    ASSERT_EQ(count, 2);
    // The instrument that never answers "*idn?" gets type UNKNOWN and serial 000000. The list is
    // in sorted order to match texts().
    const std::vector<std::string> expected = {"UNKNOWN,000000," + address("mute"),
                                               "VOR,100042," + address("answering")};
    EXPECT_EQ(entries.texts(2), expected);
    EXPECT_TRUE(entries.guardsIntact());
}

TEST_F(Discovery, BadArgumentsAreRefusedBeforeAnythingIsSent)
{
    Entries entries(1);
    ViInt32 negative = -1;
    // A negative capacity is refused and the count is left as given. A null count pointer gives
    // VI_ERROR_USER_BUF instead.
    EXPECT_EQ(scEnumerateSocketDevices(entries.pointers.data(), &negative), VI_ERROR_INV_PARAMETER);
    EXPECT_EQ(negative, -1);
    EXPECT_EQ(scEnumerateSocketDevices(entries.pointers.data(), nullptr), VI_ERROR_USER_BUF);
}

}  // namespace
