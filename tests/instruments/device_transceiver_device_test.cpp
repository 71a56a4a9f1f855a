// Transceivers against real transports: UDP on loopback.

#include "instruments/device_transceiver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "instruments/device_factory.h"
#include "support/loopback_peers.h"

namespace {

using testsupport::Bytes;
using Clock = std::chrono::steady_clock;

// Whole milliseconds, rounded down, on a clock that does not jump when the system time is set.
long ElapsedMs(Clock::time_point since) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// The timeout becomes the last part of the connection text, apart from the one given to each
// transact() call.
std::unique_ptr<rs_device> UdpInstrument(uint16_t port, int timeout_ms = 1000) {
  std::unique_ptr<rs_device> d(CreateDevice(13));
  d->set_conn("udp,127.0.0.1:" + std::to_string(port) + "," + std::to_string(timeout_ms));
  return d;
}

TEST(UdpTransceiver, ExactAnswerShortDatagramIgnoredAndCancel) {
  // The peer answers a short datagram first, then the full one.
  testsupport::LoopbackUdpPeer peer([](const Bytes& in) {
    // The two datagrams differ in length and fill, so the answer buffer shows which one was taken.
    // A request other than 0x01 or 0x02 gets no reply.
    if (in.size() == 1 && in[0] == 0x01) return std::vector<Bytes>{Bytes(8, 0xAA), Bytes(10, 0x55)};
    if (in.size() == 1 && in[0] == 0x02) return std::vector<Bytes>{Bytes(8, 0xAA)};
    return std::vector<Bytes>{};
  });
  // The 200 ms here is shorter than the timeouts passed to transact(), which makes it visible
  // which of the two decides.
  auto d = UdpInstrument(peer.port(), 200);
  std::string text;
  // The test owns the transceiver, which points back to d through owner; declared later, it is
  // destroyed before the instrument.
  std::unique_ptr<device_transceiver> t(d->create_transceiver(&text));
  ASSERT_NE(t, nullptr) << text;
  EXPECT_EQ(t->owner, d.get());
  uint8_t answer[10] = {};
  const uint8_t first = 0x01;
  EXPECT_EQ(t->transact(&first, 1, answer, 10, nullptr, 1000), 10);
  EXPECT_EQ(answer[0], 0x55);
  EXPECT_EQ(peer.Received().back(), Bytes{0x01});

  // Only a short datagram: ignored, and the exchange ends with no answer.
  const uint8_t second = 0x02;
  auto start = Clock::now();
  // The 8-byte datagram neither fills the answer nor ends the wait: the call runs for its own 300
  // ms, not for the 200 ms of the connection text.
  EXPECT_EQ(t->transact(&second, 1, answer, 10, nullptr, 300), 0);
  EXPECT_EQ(t->error_text, "Нет UDP ответа");
  // Ten milliseconds less than the timeout, as slack for timer rounding.
  EXPECT_GE(ElapsedMs(start), 290);

  // Cancelling from another thread ends the wait long before its 5 s.
  const uint8_t silent = 0x03;
  auto long_wait = UdpInstrument(peer.port(), 5000);
  std::unique_ptr<device_transceiver> w(long_wait->create_transceiver(&text));
  ASSERT_NE(w, nullptr);
  Clock::time_point cancelled_at;
  std::thread canceller([&] {
    // Lets the main thread enter its wait first, so that the cancel interrupts a running exchange.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    // Written before the cancel and read only after join(), so the plain variable needs no lock.
    cancelled_at = Clock::now();
    long_wait->request_cancel();
  });
  EXPECT_EQ(w->transact(&silent, 1, answer, 10, nullptr, 5000), 0);
  // Taken before join(), so the end of the canceller thread does not count towards the measured
  // delay.
  const auto returned_at = Clock::now();
  canceller.join();
  const long after_cancel =
      std::chrono::duration_cast<std::chrono::milliseconds>(returned_at - cancelled_at).count();
  EXPECT_EQ(w->error_text, "Нет UDP ответа");
  // Half of the 5 s timeout: generous for a slow machine, yet enough to tell a cancel from a wait
  // that ran out.
  EXPECT_LE(after_cancel, 2500);
}

TEST(UdpTransceiver, SocketThatCannotOpenGivesNoTransceiver) {
  std::unique_ptr<rs_device> d(CreateDevice(13));
  // The .invalid domain is reserved and does not resolve, so opening the socket fails at the name
  // lookup.
  d->set_conn("udp,no-such-host.invalid:1030");
  std::string text;
  EXPECT_EQ(d->create_transceiver(&text), nullptr);
  // Only the start and end of the message are compared, because the error text between them
  // depends on the system.
  EXPECT_EQ(text.rfind("WSA error: ", 0), 0u) << text;
  EXPECT_NE(text.find(" when opening UDP socket to no-such-host.invalid:1030"), std::string::npos) << text;
  EXPECT_EQ(WsaErrorText(11001), "Host not found");
  EXPECT_EQ(WsaErrorText(1), "Unknown error");
}

TEST(UdpTransceiver, BroadcastNeedsNoControllerConnection) {
  std::unique_ptr<rs_device> d(CreateDevice(19));
  d->set_conn("budp,001A2B3C4D5E:1030");
  std::string text;
  std::unique_ptr<device_transceiver> t(d->create_transceiver(&text));
  EXPECT_NE(t, nullptr) << text;
  int32_t line = -1;
  // False with an empty text: a caller cannot count on a message whenever connect_main() fails.
  EXPECT_FALSE(d->connect_main(&text, &line));
  EXPECT_EQ(text, "");
}

TEST(RsDevice, OpenConnectionRefusals) {
  std::unique_ptr<rs_device> d(CreateDevice(1));
  std::string text;
  int32_t line = 0;
  // The name is unknown here as well, but the message is about 300, so the address range is
  // checked before the name is looked up.
  d->set_conn("drbf,Нет такого,300");
  EXPECT_EQ(d->open_connection(&line, &text), nullptr);
  EXPECT_EQ(text, "Адрес в сети РУФ47 не может принимать значение 300");
  d->set_conn("drbf,Нет такого,3");
  EXPECT_EQ(d->open_connection(&line, &text), nullptr);
  EXPECT_EQ(text, "Подключения ``Нет такого'' нет в списке подключений в главном окне программы (вы удалили его?)");
  // "none" is not among the type's connection types: the text is cleared and
  // the connection marked invalid; a parsed "none" itself opens nothing.
  d->set_conn("none");
  EXPECT_EQ(d->open_connection(&line, &text), nullptr);
  EXPECT_EQ(text, "Неверная строка подключения");
  // Parsing straight into the connection goes past the check of allowed types that set_conn()
  // makes, which is the only way to get a parsed "none" here.
  ASSERT_TRUE(d->connection.parse("none"));
  EXPECT_EQ(d->open_connection(&line, &text), nullptr);
  EXPECT_EQ(text, "Установление связи с прибором не поддерживается");

  // A class without a link test (SKU-02): the last error says so and the
  // status is 0.
  d.reset(CreateDevice(7));
  // All fields are filled in and a raw UDP connection needs no answering peer to open, so the
  // check gets as far as the link test itself.
  d->set_name("n");
  d->set_dir("d");
  d->set_addr("1");
  d->set_conn("rawudp,127.0.0.1:9");
  EXPECT_FALSE(d->check_link(&text));
  EXPECT_EQ(d->status, kStatusInvalid);
  EXPECT_EQ(d->get_lasterr().value, "Проверка связи не поддерживается");
}

}  // namespace
