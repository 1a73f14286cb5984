// Host commands an instrument has raised and the host has not yet fetched. Bounded in count and in
// text length (a text and its terminator fit the host's fetch buffer). Not synchronised.
#ifndef SIMPCIE_HOST_COMMAND_QUEUE_H
#define SIMPCIE_HOST_COMMAND_QUEUE_H

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "pcie/driver_abi.h"

namespace simpcie {

constexpr std::size_t kMaxPendingHostCommands = 16;
constexpr std::size_t kMaxHostCommandLength = kDriverTextBufferSize - 1;

class HostCommandQueue {
public:
    enum class Push { Queued, TooLong, Full };

    Push push(std::string_view text)
    {
        if (text.size() > kMaxHostCommandLength || text.find('\0') != std::string_view::npos)
            return Push::TooLong;
        if (m_texts.size() >= kMaxPendingHostCommands)
            return Push::Full;
        m_texts.emplace_back(text);
        return Push::Queued;
    }

    std::optional<std::string> pop()
    {
        if (m_texts.empty())
            return std::nullopt;
        std::string text = std::move(m_texts.front());
        m_texts.pop_front();
        return text;
    }

    bool empty() const { return m_texts.empty(); }
    std::size_t size() const { return m_texts.size(); }

private:
    std::deque<std::string> m_texts;
};

}  // namespace simpcie

#endif
