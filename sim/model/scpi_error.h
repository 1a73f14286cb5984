// SCPI error codes the simulated instrument reports, with their texts and status bits.
#ifndef SIM_SCPI_ERROR_H
#define SIM_SCPI_ERROR_H

#include <cstdint>

namespace sim {

// One list: name, code, text. Everything else is derived from it.
#define SIM_SCPI_ERRORS(X)                                    \
    X(NoError, 0, "No error")                                 \
    X(CommandError, -100, "Command error")                    \
    X(InvalidCharacter, -101, "Invalid character")            \
    X(SyntaxError, -102, "Syntax error")                      \
    X(InvalidSeparator, -103, "Invalid separator")            \
    X(DataTypeError, -104, "Data type error")                 \
    X(ParameterNotAllowed, -108, "Parameter not allowed")     \
    X(MissingParameter, -109, "Missing parameter")            \
    X(UndefinedHeader, -113, "Undefined header")              \
    X(NumericDataError, -120, "Numeric data error")           \
    X(InvalidSuffix, -131, "Invalid suffix")                  \
    X(InvalidCharacterData, -141, "Invalid character data")   \
    X(InvalidStringData, -151, "Invalid string data")         \
    X(ExecutionError, -200, "Execution error")                \
    X(DataOutOfRange, -222, "Data out of range")              \
    X(IllegalParameterValue, -224, "Illegal parameter value") \
    X(QueueOverflow, -350, "Queue overflow")                  \
    X(InputBufferOverrun, -363, "Input buffer overrun")       \
    X(QueryInterrupted, -410, "Query INTERRUPTED")            \
    X(QueryUnterminated, -420, "Query UNTERMINATED")

enum class ScpiError : int {
#define SIM_SCPI_ERROR_ENUM(name, code, text) name = code,
    SIM_SCPI_ERRORS(SIM_SCPI_ERROR_ENUM)
#undef SIM_SCPI_ERROR_ENUM
};

// IEEE 488.2 standard event status register bits.
namespace esr {
constexpr std::uint8_t kOperationComplete = 0x01;
constexpr std::uint8_t kRequestControl = 0x02;
constexpr std::uint8_t kQueryError = 0x04;
constexpr std::uint8_t kDeviceError = 0x08;
constexpr std::uint8_t kExecutionError = 0x10;
constexpr std::uint8_t kCommandError = 0x20;
constexpr std::uint8_t kUserRequest = 0x40;
constexpr std::uint8_t kPowerOn = 0x80;
}  // namespace esr

inline int errorCode(ScpiError error)
{
    return static_cast<int>(error);
}

const char* errorText(ScpiError error);

// The event status bit an error sets: -1xx command, -2xx execution, -3xx and positive codes
// device-dependent, -4xx query error; 0 for "No error".
std::uint8_t esrBitFor(ScpiError error);

}  // namespace sim

#endif
