// One side of the paired answer-wait measurement: N reads of 10 holding
// registers over one Modbus TCP connection to a slave on 127.0.0.1, made
// either by the tool's session (--client tool: the table read, one group
// request each) or by a plain libmodbus client (--client libmodbus). The
// process is timed from outside, in turns with the other client, against
// modbus_tcp_slave_sim --delay-us D (an answer D microseconds late):
//
//   modbus_answer_wait_bench --port P --requests N --client tool|libmodbus
//
// Exit status 0 when every read brought the slave's values, 1 otherwise,
// 2 for unusable arguments.
//
// links: ormix_modbus

#include <modbus/modbus.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "link/raw_serial_connection.h"
#include "link/remote_com.h"
#include "modbus/modbus_session.h"

namespace {

int AnswerWaitTool(int port, long requests) {
  TRawRS232Connection connection(kPortRawTcp, "127.0.0.1", port);
  modbus::ModbusSession session;
  session.connection = &connection;
  session.tcp = true;
  session.link_const = true;
  session.slave = 1;
  session.timeout = 1000;
  modbus::VariableTable table;
  table.AddRange(0, 10, modbus::kHoldingRegisters, "");
  for (long k = 0; k < requests; ++k) {
    table.SetValueText(9, "");
    session.ReadTable(&table);
    if (table.Row(9).value != "1009") {
      std::fprintf(stderr, "read %ld failed: %s\n", k, table.Row(9).value.c_str());
      return 1;
    }
  }
  return 0;
}

int AnswerWaitLibmodbus(int port, long requests) {
  modbus_t* ctx = modbus_new_tcp("127.0.0.1", port);
  if (ctx == nullptr) return 1;
  modbus_set_slave(ctx, 1);
  modbus_set_response_timeout(ctx, 1, 0);
  int status = modbus_connect(ctx) == 0 ? 0 : 1;
  uint16_t registers[10];
  for (long k = 0; status == 0 && k < requests; ++k) {
    if (modbus_read_registers(ctx, 0, 10, registers) != 10 || registers[9] != 1009) {
      std::fprintf(stderr, "read %ld failed\n", k);
      status = 1;
    }
  }
  modbus_close(ctx);
  modbus_free(ctx);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  long port = 0;
  long requests = 0;
  std::string client;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--port") == 0) port = std::strtol(argv[i + 1], nullptr, 10);
    else if (std::strcmp(argv[i], "--requests") == 0) requests = std::strtol(argv[i + 1], nullptr, 10);
    else if (std::strcmp(argv[i], "--client") == 0) client = argv[i + 1];
  }
  if (port <= 0 || port > 65535 || requests <= 0 || (client != "tool" && client != "libmodbus")) {
    std::fprintf(stderr, "usage: modbus_answer_wait_bench --port P --requests N --client tool|libmodbus\n");
    return 2;
  }
  return client == "tool" ? AnswerWaitTool(static_cast<int>(port), requests)
                          : AnswerWaitLibmodbus(static_cast<int>(port), requests);
}
