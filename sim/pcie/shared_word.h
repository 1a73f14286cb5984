// Access to words of memory the host writes at the same time (the shared and register pages).
// Both sides see the same bytes through different mappings, so plain loads could be torn or
// cached in a register; these go through the compiler's atomic built-ins.
#ifndef SIMPCIE_SHARED_WORD_H
#define SIMPCIE_SHARED_WORD_H

#include <cstddef>
#include <cstdint>

namespace simpcie {

inline std::uint32_t loadShared32(const std::uint8_t* page, std::size_t offset)
{
    return __atomic_load_n(reinterpret_cast<const std::uint32_t*>(page + offset), __ATOMIC_ACQUIRE);
}

inline void storeShared32(std::uint8_t* page, std::size_t offset, std::uint32_t value)
{
    __atomic_store_n(reinterpret_cast<std::uint32_t*>(page + offset), value, __ATOMIC_RELEASE);
}

// Replaces `expected` by `value`; leaves a word the host has changed meanwhile alone.
inline bool replaceShared32(std::uint8_t* page, std::size_t offset, std::uint32_t expected, std::uint32_t value)
{
    return __atomic_compare_exchange_n(reinterpret_cast<std::uint32_t*>(page + offset), &expected, value, false,
                                       __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
}

inline std::uint64_t loadShared64(const std::uint8_t* page, std::size_t offset)
{
    return __atomic_load_n(reinterpret_cast<const std::uint64_t*>(page + offset), __ATOMIC_ACQUIRE);
}

// Takes the word and leaves 0, so that a store the host makes in between is never lost.
inline std::uint64_t takeShared64(std::uint8_t* page, std::size_t offset)
{
    return __atomic_exchange_n(reinterpret_cast<std::uint64_t*>(page + offset), std::uint64_t{0}, __ATOMIC_ACQ_REL);
}

}  // namespace simpcie

#endif
