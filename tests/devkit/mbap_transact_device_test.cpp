// The kit's Modbus TCP transaction against the Modbus TCP slave simulator
// on loopback: an answer that comes after its request timed out is never
// taken for a later request's.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "devkit/mbap_transact.h"
#include "link/raw_serial_connection.h"
#include "link/remote_com.h"
#include "sim/modbus_tcp_slave_sim.h"

namespace {

// Function 3, one register at `address`, unit 1, transaction 0.
std::vector<uint8_t> ReadOne(uint16_t address) {
  return {0, 0, 0, 0, 0, 6, 1, 3, static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address), 0, 1};
}

TEST(MbapTransact, TheLateAnswerOfATimedOutRequestPassesForNoLaterOne) {
  sim::ModbusTcpSlaveSim slave;
  ASSERT_TRUE(slave.ok());
  TRawRS232Connection connection(kPortRawTcp, "127.0.0.1", slave.port());
  ASSERT_TRUE(devkit::OpenConverterPort(connection));
  slave.SetAnswerDelayUs(800000);
  std::vector<uint8_t> answer(11);
  devkit::MbapResult result = devkit::MbapTransact(connection, ReadOne(7), answer, 11, 200);
  EXPECT_EQ(result.fault, devkit::MbapFault::NoAnswer);
  slave.SetAnswerDelayUs(0);
  int32_t waiting = 0;
  for (int i = 0; i < 2000 && waiting == 0; ++i) {
    ASSERT_TRUE(connection.AdapterGetInQueue(&waiting));
    if (waiting == 0) connection.AdapterWaitInput(5);
  }
  ASSERT_EQ(waiting, 11) << "the slave's late answer never came";

  result = devkit::MbapTransact(connection, ReadOne(8), answer, 11, 2000);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(answer[9] << 8 | answer[10], 1008) << "register 8's own value, not register 7's late one";
}

}  // namespace
