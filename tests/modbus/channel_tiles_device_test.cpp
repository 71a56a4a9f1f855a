// Polling the channel tiles over Modbus TCP on loopback against the
// libmodbus slave: one request per tile with the tile's function and count,
// the register buffers, and the error texts of refused reads.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "link/raw_serial_connection.h"
#include "link/remote_com.h"
#include "modbus/channel_tiles.h"
#include "modbus/modbus_session.h"
#include "sim/controller_sim.h"
#include "sim/modbus_tcp_slave_sim.h"

namespace {

modbus::TileRecord PolledTile(int32_t kind, int32_t reg_type, int32_t address) {
  modbus::TileRecord t;
  t.func_type = kind;
  t.reg_type = reg_type;
  t.address = address;
  return t;
}

TEST(TilePoll, OneRequestPerTileWithItsFunctionAndCount) {
  sim::ModbusTcpSlaveSim slave;
  ASSERT_TRUE(slave.ok());
  TRawRS232Connection connection(kPortRawTcp, "127.0.0.1", slave.port());
  modbus::ModbusSession session;
  session.connection = &connection;
  session.tcp = true;
  // Four tiles' answers must come inside the wait, so it rides out a loaded
  // machine; the one tile the slave leaves unanswered costs it once.
  session.timeout = static_cast<int32_t>(sim::kLoadedMachineAnswerMs);
  const std::vector<modbus::TileRecord> tiles = {
      PolledTile(modbus::kTileHoldingRegisters, modbus::kRegU, 10),
      PolledTile(modbus::kTileCoils, modbus::kRegW, 2),
      PolledTile(modbus::kTileDiscreteInputs, modbus::kRegD, 3),
      PolledTile(modbus::kTileInputRegisters, modbus::kRegW, 150),
      PolledTile(modbus::kTileHoldingRegisters, modbus::kRegD, 500),
  };
  std::vector<modbus::TileReading> readings;
  session.PollTiles(tiles, false, &readings);
  ASSERT_EQ(readings.size(), tiles.size());
  std::string requests;
  for (const auto& r : slave.Requests()) {
    requests += "f" + std::to_string(r.function) + "@" + std::to_string(r.address) + "x" + std::to_string(r.count) + " ";
  }
  EXPECT_EQ(requests, "f3@10x2 f1@2x1 f2@3x1 f4@150x1 f3@500x4 ");
  ASSERT_TRUE(readings[0].valid);
  EXPECT_EQ(readings[0].registers[0], 1010);
  EXPECT_EQ(readings[0].registers[1], 1011);
  EXPECT_TRUE(readings[1].valid);
  EXPECT_EQ(readings[1].registers[0], 0xFFFF);  // a set coil over TCP
  EXPECT_TRUE(readings[2].valid);
  EXPECT_EQ(readings[2].registers[0], 0xFFFF);  // input 3 is set
  EXPECT_FALSE(readings[3].valid);
  EXPECT_EQ(readings[3].error, "Ошибка код: 2");
  EXPECT_EQ(readings[4].error, "Нет ответа");
  // The decoded value of the first tile: registers 1010, 1011 with the
  // first register the high half.
  modbus::TileRecord u = tiles[0];
  u.chan_type = modbus::kChanFloat;
  EXPECT_EQ(modbus::DecodeTileValue(u, readings[0].registers, modbus::ByteOrder()),
            std::to_string((1010u << 16) | 1011u) + ".0");

  // With the +1 offset, address 0 is refused without a request.
  slave.ClearRequests();
  session.PollTiles({PolledTile(modbus::kTileHoldingRegisters, modbus::kRegW, 0)}, true, &readings);
  EXPECT_TRUE(slave.Requests().empty());
  EXPECT_EQ(readings[0].error, "Ошибочный адрес...");
}

}  // namespace
