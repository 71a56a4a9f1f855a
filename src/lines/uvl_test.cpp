/*
 * Tests the current loop to a panel behind a line adapter, or reads the panel's status bits. Open
 * puts the first byte into the loop; each Tick then runs LinkCycle or StateCycle as state_mode_
 * says and closes one counted cycle. The link test is a pipeline: expected_ carries the byte sent
 * in one cycle to the next, where its echo is checked.
 */
#include "lines/uvl_test.h"

#include "foundation/byte_reader.h"
#include "foundation/number_text.h"
#include "link/adapter_transfer.h"
#include "link/controller_connection.h"
#include "link/link_settings.h"
#include "platform/ticks.h"
#include "services/current_connection.h"

namespace lines {

namespace {

constexpr uint8_t kLinkByte = 4;      // data: the byte for the panel; a1 the echo, a2 bit 1 nothing came
constexpr uint8_t kStatusRequest = 0x14;
constexpr int32_t kFillAttempts = 5;

PollClass g_uvl_class;

}  // namespace

UvlTest::UvlTest(uint8_t address) : frame_(address, FrameValues{1, false, 0}, &g_uvl_class) {
  lamps_.fill(Colour::kGrey);
}

std::string UvlTest::Open() {
  std::string caption = "Пульт";
  if (frame_.ReadIdentity()) {
    caption = foundation::CFormat("Пульт через МЗР, адрес=%u", static_cast<unsigned>(frame_.address()));
    identity_text_ = foundation::CFormat("ID=%u VER=%u [%s]", static_cast<unsigned>(frame_.identity().id),
                                         static_cast<unsigned>(frame_.identity().version),
                                         frame_.ModelName().c_str());
    qualities_.fill(100);
  } else {
    Fail("Ошибка чтения ID датчика (ком.255)");
    qualities_.fill(0);
  }
  // Done even when the identity read failed, so the first link cycle has an echo to expect.
  FillLoop();
  return caption;
}

// Sends 0x00 and ignores the reply, which belongs to whatever was in the loop before.
void UvlTest::FillLoop() {
  expected_ = kTestBytes[0];
  frame_.Quiet(expected_, kLinkByte, nullptr, nullptr, kFillAttempts);
}

void UvlTest::SetStateMode(bool state) {
  state_mode_ = state;
  // The status exchange leaves no test byte to be echoed, so the pipeline is started again.
  if (!state) FillLoop();
}

void UvlTest::Fail(const char* text) {
  // The first failure in a cycle keeps its hint; later ones do not replace it.
  if (!counters_.cycle_failed()) hint_ = text;
  counters_.MarkCycleFailed();
}

std::optional<uint8_t> UvlTest::StatusBits(std::span<const uint8_t> answer) {
  wire::ByteReader reader(answer);
  const uint8_t head = reader.U8();
  const uint8_t bits = reader.U8();
  const uint8_t second = reader.U8();
  const uint8_t sum = reader.U8();
  // The sum is kept to 8 bits: 14 F0 01 F1 is accepted, and FF + 02 must give 01.
  if (!reader.ok() || head != kStatusRequest || sum != static_cast<uint8_t>(bits + second)) return std::nullopt;
  return bits;
}

// A moving average in which the newest request weighs 5%: from 100 a failure gives 95, and a
// success then gives 95.25. Results from 99 up become 100, a value the average would otherwise
// only approach.
double UvlTest::NextQuality(double quality, bool failed) {
  const double next = quality * 0.95 + (failed ? 0 : 100) * 0.05;
  return next >= 99 ? 100 : next;
}

void UvlTest::LinkCycle() {
  ++requests_;
  // Request 1 sends 0x80, expects the echo of the 0x00 from FillLoop, and scores quality 0, hence
  // the minus one below.
  const uint8_t byte = kTestBytes[requests_ % 4];
  uint8_t a1 = 0, a2 = 0;
  TZVDConnection* connection = CurrentConnection;
  if (!connection || !connection->LineExchange(frame_.address(), byte, kLinkByte, 0, &a1, &a2, 1, 1)) {
    ++no_answers_;
    counters_.MarkCycleFailed();
    link_text_ = connection && connection->GetLastError() == zvderr::kDeviceSilent ? "МЗР не отвечает !"
                                                                                     : "Контроллер ФНВ не отвечает !";
  } else if (a2 & 0x02) {
    ++no_answers_;
    counters_.MarkCycleFailed();
    link_text_ = "МЗР отвечает, а Пульт УВЛ не отвечает !";
  } else if (a1 == expected_) {
    link_text_ = "Обмен с Пультом УВЛ хороший";
  } else {
    ++wrong_answers_;
    counters_.MarkCycleFailed();
    link_text_ = "Пульт УВЛ ответил неверно !";
  }
  // Moved on after failures too, so the next cycle compares with the byte of this one.
  expected_ = byte;
  double& quality = qualities_[(requests_ - 1) % 4];
  quality = NextQuality(quality, counters_.cycle_failed());
}

void UvlTest::StateCycle() {
  const uint8_t request[4] = {kStatusRequest, 0xFF, 0xFF, 0xFF};
  uint8_t answer[4] = {};
  TZVDConnection* connection = CurrentConnection;
  if (!connection || !link_layer::AdapterTransfer(*connection, frame_.address(), request, 4, answer, 4, 1)) {
    Fail("Ошибка получения статуса (ком.14h)");
    return;
  }
  const std::optional<uint8_t> bits = StatusBits(answer);
  if (!bits) {
    Fail("Неверный ответ пульта");
    return;
  }
  // Reached only with a valid answer; after a failure the lamps keep their last colours.
  for (int i = 0; i < 8; ++i) lamps_[i] = ((*bits >> i) & 1) ? Colour::kGrey : Colour::kRed;
}

void UvlTest::Tick() {
  const uint64_t t0 = sys::GetTickCount64();
  // The flag must be cleared before the cycle, since Fail and the quality both read it, and
  // EndCycle must come after it.
  counters_.ClearCycleFailed();
  if (state_mode_)
    StateCycle();
  else
    LinkCycle();
  counters_.EndCycle(static_cast<uint32_t>(sys::GetTickCount64() - t0));
}

}  // namespace lines
