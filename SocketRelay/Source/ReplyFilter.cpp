/*
 * Builds a classic packet-filter program that keeps a frame only when six fixed fields match, and
 * interprets such a program the way the kernel does so that tests can check it. ReplyFilter turns
 * a table of checks into pairs of instructions, each a load then a jump-if-equal, and ends the
 * program with a keep return and a drop return. A mismatch jumps straight to the drop return. Run
 * walks the instructions with one accumulator and the program counter, and it drops the frame on
 * any load past the frame's end.
 */
#include "ReplyFilter.h"

#include "RawFrame.h"

namespace replyfilter {

namespace {

constexpr uint32_t kOffsetDst = 0;
constexpr uint32_t kOffsetSrc = 6;
constexpr uint32_t kOffsetEtherType = 12;
constexpr uint32_t kOffsetFrameType = 14;  // frame type and direction, one half-word
constexpr uint32_t kMacTail = 4;           // a MAC address: one word, then one half-word

uint32_t Word(const uint8_t* bytes)
{
    // Assembles the bytes most significant first, the order in which classic filter loads read the
    // frame. For example, the bytes 12 34 56 78 give 0x12345678.
    return (static_cast<uint32_t>(bytes[0]) << 24) | (static_cast<uint32_t>(bytes[1]) << 16) |
           (static_cast<uint32_t>(bytes[2]) << 8) | bytes[3];
}

uint32_t Half(const uint8_t* bytes)
{
    return (static_cast<uint32_t>(bytes[0]) << 8) | bytes[1];
}

struct Check {
    uint16_t load;
    uint32_t offset;
    uint32_t value;
};

}  // namespace

// Both addresses are read at bytes 0 to 5, as a word and a half-word. The frame-type check packs
// the frame type into the high byte and the direction into the low byte of the half-word at offset
// 14.
std::vector<Instruction> ReplyFilter(const uint8_t* ownMac, const uint8_t* instrumentMac)
{
    const Check checks[] = {
        {kLoadHalf, kOffsetEtherType, rawframe::kEtherType},
        {kLoadWord, kOffsetDst, Word(ownMac)},
        {kLoadHalf, kOffsetDst + kMacTail, Half(ownMac + kMacTail)},
        {kLoadWord, kOffsetSrc, Word(instrumentMac)},
        {kLoadHalf, kOffsetSrc + kMacTail, Half(instrumentMac + kMacTail)},
        {kLoadHalf, kOffsetFrameType,
         (static_cast<uint32_t>(rawframe::kFrameTypeData) << 8) | static_cast<uint8_t>(rawframe::kDirectionToHost)},
    };
    constexpr size_t kChecks = sizeof checks / sizeof checks[0];
    std::vector<Instruction> program;
    for (size_t i = 0; i < kChecks; ++i) {
        program.push_back({checks[i].load, 0, 0, checks[i].offset});
        // A mismatch jumps over the remaining checks and the accepting return.
        const auto toDrop = static_cast<uint8_t>(2 * (kChecks - 1 - i) + 1);
        program.push_back({kJumpIfEqual, 0, toDrop, checks[i].value});
    }
    program.push_back({kReturn, 0, 0, kKeepWholeFrame});
    program.push_back({kReturn, 0, 0, kDropFrame});
    return program;
}

uint32_t Run(const std::vector<Instruction>& program, const uint8_t* frame, uint32_t length)
{
    uint32_t accumulator = 0;
    for (size_t pc = 0; pc < program.size(); ++pc) {
        const Instruction& op = program[pc];
        switch (op.code) {
        case kLoadWord:
        case kLoadHalf: {
            const uint32_t width = op.code == kLoadWord ? 4 : 2;
            // The first test keeps length - op.operand from wrapping around. For example, a
            // half-word at offset 12 of a 13-byte frame passes 12 <= 13 but fails 2 > 1, so the
            // frame is dropped.
            if (op.operand > length || width > length - op.operand)
                return kDropFrame;  // as the kernel does
            accumulator = width == 4 ? Word(frame + op.operand) : Half(frame + op.operand);
            break;
        }
        case kJumpIfEqual:
            // The for loop's ++pc runs after this, so a jump of n skips exactly n instructions. A
            // jump of 0 falls through to the next check.
            pc += accumulator == op.operand ? op.jumpTrue : op.jumpFalse;
            break;
        case kReturn:
            // The kept count never exceeds the frame. kKeepWholeFrame (0xFFFF) on a 60-byte frame
            // yields 60.
            return op.operand < length ? op.operand : length;
        default:
            return kDropFrame;
        }
    }
    // A program that runs off its end drops the frame.
    return kDropFrame;
}

}  // namespace replyfilter
