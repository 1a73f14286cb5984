// Collects the chunks of one reply in a new[] buffer that the receiver hands
// to its caller (released with delete[]). Capacity doubles, so a long reply
// costs amortised linear copying.
#ifndef SOCKETRELAY_REPLY_ACCUMULATOR_H
#define SOCKETRELAY_REPLY_ACCUMULATOR_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

class ReplyAccumulator {
public:
    // limit: the most bytes the caller will ever put in; the buffer grows to at
    // most limit + 1 (for the NUL), not to the next power of two past it.
    explicit ReplyAccumulator(size_t limit = SIZE_MAX - 1) : m_limit(limit) {}

    // Appends count bytes and keeps room for a terminating NUL.
    void Append(const char* data, size_t count)
    {
        Reserve(m_size + count + 1);
        if (count > 0)
            std::memcpy(m_buffer.get() + m_size, data, count);
        m_size += count;
    }
    // Room for count more bytes written in place; Commit says how many were.
    char* Extend(size_t count)
    {
        Reserve(m_size + count + 1);
        return m_buffer.get() + m_size;
    }
    void Commit(size_t count) { m_size += count; }
    size_t size() const { return m_size; }
    char last() const { return m_size ? m_buffer[m_size - 1] : '\0'; }

    // Terminates the text and gives the buffer away (null when nothing came).
    char* Release()
    {
        if (m_size == 0)
            return nullptr;
        m_buffer[m_size] = '\0';
        m_capacity = 0;
        m_size = 0;
        return m_buffer.release();
    }

private:
    void Reserve(size_t needed)
    {
        if (needed <= m_capacity)
            return;
        size_t capacity = m_capacity ? m_capacity : kInitialCapacity;
        while (capacity < needed)
            capacity *= 2;
        if (capacity > m_limit + 1 && needed <= m_limit + 1)
            capacity = m_limit + 1;
        std::unique_ptr<char[]> grown(new char[capacity]);
        if (m_size)
            std::memcpy(grown.get(), m_buffer.get(), m_size);
        m_buffer = std::move(grown);
        m_capacity = capacity;
    }

    static constexpr size_t kInitialCapacity = 1024;
    size_t m_limit;
    std::unique_ptr<char[]> m_buffer;
    size_t m_capacity = 0;
    size_t m_size = 0;
};

#endif
