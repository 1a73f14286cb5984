// The most recent entries of one kind that an instrument received, for tests to read back. Bounded:
// when full, the oldest entry makes room and is counted as dropped. Not synchronised.
#ifndef SIMPCIE_RECORD_LOG_H
#define SIMPCIE_RECORD_LOG_H

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <utility>

namespace simpcie {

constexpr std::size_t kMaxRecords = 1024;

template <typename Entry>
class RecordLog {
public:
    explicit RecordLog(std::size_t capacity = kMaxRecords) : m_capacity(capacity) {}

    void add(Entry entry)
    {
        if (m_capacity == 0) {
            ++m_dropped;
            return;
        }
        if (m_entries.size() == m_capacity) {
            m_entries.pop_front();
            ++m_dropped;
        }
        m_entries.push_back(std::move(entry));
    }

    std::size_t size() const { return m_entries.size(); }
    std::size_t dropped() const { return m_dropped; }

    // Index 0 is the oldest entry kept.
    std::optional<Entry> at(std::size_t index) const
    {
        if (index >= m_entries.size())
            return std::nullopt;
        return m_entries[index];
    }

    void clear()
    {
        m_entries.clear();
        m_dropped = 0;
    }

private:
    std::size_t m_capacity;
    std::deque<Entry> m_entries;
    std::size_t m_dropped = 0;
};

using TextLog = RecordLog<std::string>;

}  // namespace simpcie

#endif
