/*
 * Turns the stand's two-byte identification answer into the model text and the window caption, and
 * fetches that answer over the controller's line; a failed exchange gives no value, which the
 * model text shows with a question mark.
 */
#include "gasstand/safety_stand.h"

#include <array>

#include "devkit/line_commands.h"
#include "foundation/byte_reader.h"
#include "link/controller_connection.h"

namespace gasstand {

std::string SafetyStandModelText(std::optional<std::span<const uint8_t>> answer) {
  // Checked before reading: a one-byte answer has nothing left after the skip.
  if (!answer || answer->size() < 2) return "VOrorad ? ";
  wire::ByteReader r(*answer);
  r.Skip(1);
  return r.U8() == kSafetyStand2Model ? "VOrorad 2 " : "VOrorad ";
}

std::string SafetyStandCaption(const std::string& model_text, uint8_t address) {
  return "Стенд электробезопасности " + model_text + "A=" + std::to_string(address);
}

std::optional<std::array<uint8_t, 2>> IdentifySafetyStand(TZVDConnection* connection, uint8_t address) {
  if (!connection) return std::nullopt;
  std::array<uint8_t, 2> answer{};
  if (!connection->LineExchange(address, 0, devkit::line_command::kReadId, 0, &answer[0], &answer[1], 10, 10))
    return std::nullopt;
  return answer;
}

}  // namespace gasstand
