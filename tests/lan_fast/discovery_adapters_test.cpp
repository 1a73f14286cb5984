// Discovery over three adapters: an instrument behind each of the first two,
// none behind the third. Entries come in adapter order, and the capacity and
// the VI_ERROR_ALLOC rule count across all adapters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net_support.h"

namespace {

constexpr size_t kEntry = SOCKETRELAY_DISCOVERY_ENTRY_SIZE;

class DiscoveryAdapters : public lanfast::TestHostsTest {
protected:
    std::string entry(const char* name, const char* type, const char* serial) const
    {
        return std::string(type) + "," + serial + "," + host(name).address;
    }
};

TEST_F(DiscoveryAdapters, EveryAdapterIsAskedInOrder)
{
    struct Case {
        ViInt32 capacity;  // -1: no list, count only
        ViStatus status;
        std::vector<std::string> stored;  // the entries afterwards, in order
    };
    const std::string first = entry("first", "VOR", "100042");
    const std::string second = entry("second", "PAX", "100043");
    const Case cases[] = {
        {-1, VI_SUCCESS, {}},
        // Too small: the first adapter's reply is stored as it came, nothing is identified.
        {1, VI_ERROR_ALLOC, {host("first").address}},
        {2, VI_SUCCESS, {first, second}},
        {4, VI_SUCCESS, {first, second, "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("capacity " + std::to_string(c.capacity));
        std::vector<std::vector<char>> storage(c.capacity > 0 ? static_cast<size_t>(c.capacity) : 0,
                                               std::vector<char>(kEntry + 1, '#'));
        std::vector<ViString> pointers;
        for (auto& slot : storage) {
            slot[0] = '\0';
            pointers.push_back(slot.data());
        }
        ViInt32 count = c.capacity < 0 ? 0 : c.capacity;
        EXPECT_EQ(scEnumerateSocketDevices(c.capacity < 0 ? nullptr : pointers.data(), &count), c.status);
        EXPECT_EQ(count, 2) << "one instrument behind each of two adapters";
        std::vector<std::string> stored;
        for (const auto& slot : storage) {
            stored.emplace_back(slot.data());
            EXPECT_EQ(slot[kEntry], '#') << "nothing written past an entry";
        }
        EXPECT_EQ(stored, c.stored);
    }
}

}  // namespace
