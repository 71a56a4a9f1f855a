/*
 * Keeps one test window's exchanges with its block and turns their results into counts, a hint and
 * status texts. Exchange and ReadIdentity pass failures to ReportFailure, whose flag CountCycle
 * uses when it closes the cycle. A window either hands its exchanges to RunCycle or makes them
 * itself and then calls CountCycle and ClearCycleError. The busy flag lives in the PollClass,
 * which sessions may share and which must outlive them.
 */
#include "lines/line_test_conventions.h"

#include <cstdio>
#include <optional>

#include "devkit/line_commands.h"
#include "foundation/typed_number.h"
#include "link/controller_connection.h"
#include "link/link_settings.h"
#include "platform/ticks.h"
#include "services/current_connection.h"
#include "site/controller_identity.h"

namespace lines {

int32_t LeadingNumber(const std::string& text) {
  // The cast through uint32_t keeps the low 32 bits, so a value of 4294967295 becomes -1.
  return static_cast<int32_t>(static_cast<uint32_t>(foundation::ParseTypedNumber(text, foundation::NumberRules()).value));
}

// Both texts are checked before either result is stored, so a refusal leaves first and second
// unchanged. The prefix is checked first and its message wins when both are bad; refusal may be
// null.
bool ReadTypedSerialNumber(const std::string& prefix, const std::string& number, uint8_t* first, uint16_t* second,
                           std::string* refusal) {
  const std::optional<int64_t> p = foundation::ReadFieldInteger(prefix, 0, 255);
  if (!p) {
    if (refusal) *refusal = foundation::FieldRangeMessage(prefix, 0, 255);
    return false;
  }
  const std::optional<int64_t> n = foundation::ReadFieldInteger(number, 0, 65535);
  if (!n) {
    if (refusal) *refusal = foundation::FieldRangeMessage(number, 0, 65535);
    return false;
  }
  *first = static_cast<uint8_t>(*p);
  *second = static_cast<uint16_t>(*n);
  return true;
}

LineTestSession::LineTestSession(uint8_t address, PollClass* poll_class)
    : address_(address), poll_class_(poll_class) {
  if (CurrentConnection) CurrentConnection->BeginUse();
}

LineTestSession::~LineTestSession() {
  if (CurrentConnection) CurrentConnection->EndUse();
}

void LineTestSession::ReportFailure(const char* failure_text) {
  // The flag is tested before it is set, so the hint keeps the first failure of a cycle and later
  // ones do not replace it.
  if (!counters_.cycle_failed()) hint_ = failure_text;
  counters_.MarkCycleFailed();
}

bool LineTestSession::Exchange(uint8_t data, uint8_t command, uint8_t* answer1, uint8_t* answer2,
                               int32_t attempts, const char* failure_text) {
  TZVDConnection* connection = CurrentConnection;
  uint8_t a1 = 0, a2 = 0;
  if (connection && connection->LineExchange(address_, data, command, 0, &a1, &a2, attempts, 1)) {
    if (answer1) *answer1 = a1;
    if (answer2) *answer2 = a2;
    return true;
  }
  ReportFailure(failure_text);
  return false;
}

bool LineTestSession::ReadIdentity(int32_t attempts, int32_t tries) {
  if (attempts <= 0) attempts = link_layer::TestOprosAttempts();
  // Starts from a fresh identity so that a failed read cannot leave the values of an earlier one
  // behind.
  identity_ = SRufDevice();
  identity_.address = address_;
  TZVDConnection* connection = CurrentConnection;
  uint8_t a1 = 0, a2 = 0;
  if (!connection || !connection->LineExchange(address_, 0, devkit::line_command::kReadId, 0, &a1, &a2, attempts, tries)) {
    ReportFailure("Ошибка чтения ID датчика (ком.255)");
    return false;
  }
  identity_.id = a2;
  if (connection->LineExchange(address_, 0, devkit::line_command::kReadVersion, 0, &a1, &a2, attempts, tries))
    identity_.version = static_cast<uint16_t>(a2 * 256u + a1);
  return true;
}

std::string LineTestSession::IdentityCaption(const char* caption_format) const {
  // A caption longer than 511 bytes is cut off by snprintf.
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, caption_format, static_cast<unsigned>(identity_.id),
                static_cast<unsigned>(identity_.version), GetDeviceModelName(identity_).c_str());
  return buffer;
}

bool LineTestSession::RunCycle(const std::function<void()>& exchanges) {
  const uint64_t t0 = sys::GetTickCount64();
  // Stops a second cycle of the class from starting inside the first, for instance when the
  // exchanges let a timer message through.
  if (poll_class_->busy) return false;
  poll_class_->busy = true;
  // Drops a failure left from before the cycle, such as a failed identity read, so it is not
  // counted here.
  counters_.ClearCycleFailed();
  exchanges();
  CountCycle(t0);
  poll_class_->last_cycle_end = sys::GetTickCount64();
  poll_class_->busy = false;
  return true;
}

void LineTestSession::CountCycle(uint64_t t0, bool count) {
  counters_.EndCycle(static_cast<uint32_t>(sys::GetTickCount64() - t0), count);
}

uint32_t LineTestSession::Quality() const {
  const uint32_t cycles = counters_.exchanges();
  // Widened to 64 bits so that the product cannot wrap; 200 cycles with 3 errors give 19700 / 200
  // = 98, rounded down.
  return cycles == 0 ? 0 : static_cast<uint32_t>((uint64_t{cycles} - counters_.errors()) * 100u / cycles);
}

std::string LineTestSession::StatusTextWithQuality() const {
  return counters_.status_text() + " Качество=" + std::to_string(Quality());
}

}  // namespace lines
