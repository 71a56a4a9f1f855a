#!/usr/bin/python3
"""A Modbus TCP server of Debian's pymodbus on 127.0.0.1.

pymodbus's own TCP server decodes, executes and answers every request,
including Read Device Identification (function 43 / MEI 14).

  --port N      the TCP port to listen on (required)

Data: holding registers 0..31 hold 1000 + i, input registers 0..15 hold
2000 + i, coils 0..31 are set at even addresses, discrete inputs 0..15 at
multiples of three. Identification: VendorName "ORMIX test vendor",
ProductCode "PM-3", MajorMinorRevision "3.0.0".
"""

import argparse
import socket
import sys

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.device import ModbusDeviceIdentification
from pymodbus.server import StartTcpServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    args = parser.parse_args()
    # pymodbus's server keeps running when its port is taken, serving
    # nothing: a port that another program holds ends this one at once
    # (exit status 3), so that the test can start it on another port.
    probe = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    probe.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    try:
        probe.bind(("127.0.0.1", args.port))
    except OSError:
        sys.exit(3)
    finally:
        probe.close()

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
    StartTcpServer(context=context, identity=identity, address=("127.0.0.1", args.port))


if __name__ == "__main__":
    main()
