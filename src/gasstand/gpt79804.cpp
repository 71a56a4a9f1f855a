/*
 * Drives the tester with text commands over the controller's connection, one at a time. RunStep
 * sends a step's settings, starts the test and polls until it is over, all through Exchange.
 * Exchange leaves the answer in reply_ or the reason for a failure in error_, and both are reset
 * by the next command, so they must be read before it.
 */
#include "gasstand/gpt79804.h"

#include <algorithm>
#include <array>

#include "devkit/byte_exchange.h"
#include "link/controller_connection.h"

namespace gasstand {

namespace {

// Order matters in these lists: the step and its mode are chosen before the settings that belong
// to that mode.
constexpr const char* kGbCommands[] = {
    "*CLS", "MANU:STEP 001", "MANU:EDIT:MODE GB", "MANU:NAME EARTH_TST", "MANU:GB:CURR 25.00", "MANU:GB:RHIS 100.0",
    "MANU:GB:RLOS 010.0", "MANU:GB:TTIM 0001", "MANU:GB:FREQ 50", "MANU:GB:REF 002.0", "MANU:GB:ZEROCHECK OFF",
};
constexpr const char* kIrCommands[] = {
    "*CLS", "MANU:STEP 002", "MANU:EDIT:MODE IR", "MANU:NAME ISULATION", "MANU:IR:VOLT 0.500",
    "MANU:IR:RLOS 0001", "MANU:IR:RHIS 9999", "MANU:IR:TTIM 0002", "MANU:IR:REF 0000",
};
constexpr const char* kAcwCommands[] = {
    "*CLS", "MANU:STEP 003", "MANU:EDIT:MODE ACW", "MANU:NAME TOK_UTECH_ACW", "MANU:ACW:VOLT 5.000",
    "MANU:ACW:CHIS 41.00", "MANU:ACW:CLOS 00.00", "MANU:ACW:TTIM 0003", "MANU:ACW:FREQ 50", "MANU:ACW:REF 00.00",
    "MANU:ACW:ARCC 02.00",
};
constexpr const char* kDcwCommands[] = {
    "*CLS", "MANU:STEP 004", "MANU:EDIT:MODE DCW", "MANU:NAME TOK_UTECH_DCW", "MANU:DCW:VOLT 4.100",
    "MANU:DCW:CHIS 09.00", "MANU:DCW:CLOS 00.00", "MANU:DCW:TTIM 0003", "MANU:DCW:REF 00.00", "MANU:DCW:ARCC 11.00",
};

}  // namespace

std::span<const char* const> Gpt79804StepCommands(Gpt79804Step step) {
  switch (step) {
    case Gpt79804Step::GB: return kGbCommands;
    case Gpt79804Step::IR: return kIrCommands;
    case Gpt79804Step::ACW: return kAcwCommands;
    case Gpt79804Step::DCW: return kDcwCommands;
  }
  // A value outside the enumeration gives an empty list, so RunStep would send no settings before
  // the start command.
  return {};
}

std::vector<uint8_t> Gpt79804CommandBytes(const std::string& command) {
  std::vector<uint8_t> bytes(command.begin(), command.end());
  // The newline is added only when missing, so a command that already ends with one is not
  // followed by an empty line.
  if (bytes.empty() || bytes.back() != '\n') bytes.push_back('\n');
  return bytes;
}

bool Gpt79804Link::Exchange(const std::string& command) {
  List(command);
  // Reset before the early return, so even an empty command leaves no earlier answer behind.
  reply_.clear();
  error_.clear();
  if (command.empty()) return true;
  devkit::ByteExchange exchange(connection_);
  devkit::ExchangeOptions options;
  // The limit is applied before the cast, since a large unsigned timeout could turn negative as an
  // int. The longest wait is 60000 ms.
  options.timeout_ms = static_cast<int>(std::min<uint32_t>(timeout_ms_, 60000));
  options.refuse_overflow = true;
  // Bytes left over from an earlier exchange, such as the LF after a CR, would otherwise be taken
  // for the start of this answer.
  if (connection_) connection_->AdapterPurge();
  const auto request = Gpt79804CommandBytes(command);
  Journal("> " + command);
  if (!exchange.Send(request, options)) return Fail(exchange.NamingPort("Не удалось послать запрос..."));
  // The reply and its line end stay below 512 bytes.
  std::array<uint8_t, kGpt79804ReplyBuffer - 1> buffer{};
  size_t line_end = 0;
  const auto collected = exchange.Collect(buffer, options, [&line_end](std::span<const uint8_t> so_far, size_t fresh) {
    // Only new bytes are searched: with 10 collected and 4 of them fresh, the scan starts at index
    // 6. Either CR or LF ends the reply.
    for (size_t i = so_far.size() - fresh; i < so_far.size(); ++i) {
      if (so_far[i] == '\r' || so_far[i] == '\n') {
        line_end = i;
        return true;
      }
    }
    return false;
  });
  // An overlong reply is tested for separately, as it need not come with a negative count.
  if (collected.count < 0 || exchange.fault() == devkit::ExchangeFault::TooLong) {
    switch (exchange.fault()) {
      case devkit::ExchangeFault::InQueue: return Fail(exchange.NamingPort("Не удается определить количество принятых байт..."));
      case devkit::ExchangeFault::TooLong: {
        // Stays 0 without a connection. The message adds the bytes still queued to those
        // collected, and a negative count is taken as 0 so that it can't wrap to a huge size.
        int32_t waiting = 0;
        if (connection_) connection_->AdapterGetInQueue(&waiting);
        return Fail("Получено слишком много байтов : " +
                    std::to_string(static_cast<size_t>(std::max(collected.count, 0)) + static_cast<size_t>(waiting)));
      }
      default: return Fail("Не удается выбрать байты из буфера...");
    }
  }
  if (collected.complete) {
    // The line end and whatever arrived after it are left out.
    reply_.assign(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(line_end));
    Journal("< " + reply_);
    List(reply_);
    return true;
  }
  // A started but unfinished line is a failure, while complete silence is success with an empty
  // reply_, which is how a command without an answer passes.
  if (collected.count > 0) return Fail("Ответ GPT79804 не содержит CR LF...");
  return true;
}

bool Gpt79804Link::RunStep(Gpt79804Step step) {
  for (const char* command : Gpt79804StepCommands(step))
    if (!Exchange(command)) return false;
  if (!Exchange("FUNC:TEST ON")) return false;
  // Asks at least once and repeats while the answer contains "TEST". The first answer without it,
  // even an empty one, ends the loop and stays in reply_ for the caller.
  do {
    if (!Exchange("MEAS ?")) return false;
  } while (reply_.find("TEST") != std::string::npos);
  return true;
}

}  // namespace gasstand
