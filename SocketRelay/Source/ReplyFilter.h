// The kernel-side filter of a register channel's endpoint: a classic packet
// filter program that lets through only data frames towards the host that
// come from the channel's instrument and are addressed to the adapter, so
// that other instruments' replies and stray frames never reach the session.
// Built here without OS headers; the endpoint attaches it.
#ifndef SOCKETRELAY_REPLY_FILTER_H
#define SOCKETRELAY_REPLY_FILTER_H

#include <cstdint>
#include <vector>

namespace replyfilter {

// One instruction, laid out as the kernel's classic filter takes it.
struct Instruction {
    uint16_t code;
    uint8_t jumpTrue;
    uint8_t jumpFalse;
    uint32_t operand;
};

// Classic filter opcodes (load absolute, jump if equal, return constant).
constexpr uint16_t kLoadWord = 0x20;
constexpr uint16_t kLoadHalf = 0x28;
constexpr uint16_t kJumpIfEqual = 0x15;
constexpr uint16_t kReturn = 0x06;
constexpr uint32_t kKeepWholeFrame = 0xFFFF;
constexpr uint32_t kDropFrame = 0;

// The program for an endpoint of adapter ownMac towards instrumentMac (6 bytes each).
std::vector<Instruction> ReplyFilter(const uint8_t* ownMac, const uint8_t* instrumentMac);

// What the program decides for a frame, as the kernel would run it: the
// number of bytes kept (0: dropped). For tests.
uint32_t Run(const std::vector<Instruction>& program, const uint8_t* frame, uint32_t length);

}  // namespace replyfilter

#endif
