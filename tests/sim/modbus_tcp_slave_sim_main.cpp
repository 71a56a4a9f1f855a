// Standalone Modbus TCP slave (libmodbus) for trying the Modbus tool by hand:
//   modbus_tcp_slave_sim [--port N]      (default 1502)
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim/modbus_tcp_slave_sim.h"

int main(int argc, char** argv) {
  uint16_t port = 1502;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--port") == 0) port = static_cast<uint16_t>(std::atoi(argv[i + 1]));
  }
  sim::ModbusTcpSlaveSim slave(port);
  if (!slave.ok()) {
    std::fprintf(stderr, "cannot listen on port %u\n", port);
    return 1;
  }
  std::printf("Modbus TCP slave on 127.0.0.1:%u\n", slave.port());
  std::fflush(stdout);
  slave.Wait();
  return 0;
}
