// The Modbus master's wait for an answer is limited to 1..10000 ms.

#include <gtest/gtest.h>

#include <memory>

#include "link/raw_serial_connection.h"
#include "link/serial_modbus.h"
#include "platform/ticks.h"
#include "support/fake_com.h"

namespace {

// The fake port never answers, so each write runs out its whole wait and the elapsed time shows
// the limit in force. A time-out of 0 becomes 1 ms and ends well below 500 ms.
TEST(ModbusTimeout, LimitedToOneToTenThousandMs) {
  auto owned = std::make_unique<testsupport::FakeCom>();
  testsupport::FakeCom* port = owned.get();
  TRawRS232Connection connection(0, std::move(owned));
  ASSERT_TRUE(connection.AdapterOpen(1, 7, 0, 0, 0));
  port->SetResponder([](const testsupport::FakeCom::Bytes&) { return testsupport::FakeCom::Bytes{}; });

  COM_MODBUS quick(1, 0, &connection);
  uint64_t start = sys::GetTickCount64();
  EXPECT_FALSE(quick.write_single_register(1, 2));
  EXPECT_EQ(quick.error_code, modbuserr::kNoAnswer);
  EXPECT_LT(sys::GetTickCount64() - start, 500u);

  // 60000 ms is cut to 10000, so the wait must fall between 10000 and 20000 ms. This call really
  // blocks for about ten seconds.
  COM_MODBUS patient(1, 60000, &connection);
  start = sys::GetTickCount64();
  EXPECT_FALSE(patient.write_single_register(1, 2));
  const uint64_t waited = sys::GetTickCount64() - start;
  EXPECT_EQ(patient.error_code, modbuserr::kNoAnswer);
  EXPECT_GE(waited, 10000u);
  EXPECT_LT(waited, 20000u);
}

}  // namespace
