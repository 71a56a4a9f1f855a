#!/usr/bin/python3
"""A Modbus TCP server of Debian's pymodbus on 127.0.0.1.

pymodbus's own TCP server decodes, executes and answers every request,
including Read Device Identification (function 43 / MEI 14).

  --port N      the TCP port to listen on (required); exit status 3 when
                it cannot be bound

Data: holding registers 0..31 hold 1000 + i, input registers 0..15 hold
2000 + i, coils 0..31 are set at even addresses, discrete inputs 0..15 at
multiples of three. Identification: VendorName "ORMIX test vendor",
ProductCode "PM-3", MajorMinorRevision "3.0.0".
"""

import argparse
import asyncio
import sys

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.device import ModbusDeviceIdentification
from pymodbus.server import StartAsyncTcpServer

# The exit status when the port cannot be bound (another program holds
# it): the test starts the server again on another port.
PORT_TAKEN = 3


async def serve(port, context, identity):
    # pymodbus binds the port itself when it starts serving; its own
    # serving loop would swallow a failed bind and go on serving nothing,
    # so the server is made first and its start awaited here.
    server = await StartAsyncTcpServer(context=context, identity=identity, address=("127.0.0.1", port),
                                       defer_start=True)
    try:
        await server.serve_forever()
    except OSError as error:
        print(f"modbus_tcp_pymodbus_server: port {port}: {error}", file=sys.stderr)
        return PORT_TAKEN
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    args = parser.parse_args()

    slave = ModbusSlaveContext(
        di=ModbusSequentialDataBlock(0, [i % 3 == 0 for i in range(16)]),
        co=ModbusSequentialDataBlock(0, [i % 2 == 0 for i in range(32)]),
        hr=ModbusSequentialDataBlock(0, [1000 + i for i in range(32)]),
        ir=ModbusSequentialDataBlock(0, [2000 + i for i in range(16)]),
        zero_mode=True,
    )
    context = ModbusServerContext(slaves=slave, single=True)
    identity = ModbusDeviceIdentification(info_name={
        "VendorName": "ORMIX test vendor",
        "ProductCode": "PM-3",
        "MajorMinorRevision": "3.0.0",
    })
    sys.exit(asyncio.run(serve(args.port, context, identity)))


if __name__ == "__main__":
    main()
