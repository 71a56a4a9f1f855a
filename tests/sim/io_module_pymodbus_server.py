#!/usr/bin/python3
"""A ZB-BUS-like expansion module served by Debian's pymodbus on a serial device.

Meant for one end of a socat pseudo-terminal pair; the program under test
opens the other end. pymodbus answers the holding registers and function 43
(read device identification) from the identity given here.

  --port PATH      the serial device to serve (required)
  --unit N         the module's address (default 1)
  --vendor TEXT, --product TEXT, --version TEXT   the basic identification
  --ready PATH     written once the server is about to serve

Data: holding registers 0..31 of a ZB-BUS (address, version 1.2, board 3346,
speed code 4, outputs 0).
"""

import argparse

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.device import ModbusDeviceIdentification
from pymodbus.server import StartSerialServer
from pymodbus.transaction import ModbusRtuFramer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", required=True)
    parser.add_argument("--unit", type=int, default=1)
    parser.add_argument("--vendor", default="ORMIX-TEST")
    parser.add_argument("--product", default="ZB-BUS")
    parser.add_argument("--version", default="1.2")
    parser.add_argument("--ready", default=None)
    args = parser.parse_args()

    holding = [0] * 32
    holding[0] = args.unit
    holding[8] = 0x0102
    holding[10] = 3346
    holding[21] = 4
    slave = ModbusSlaveContext(hr=ModbusSequentialDataBlock(0, holding), zero_mode=True)
    context = ModbusServerContext(slaves={args.unit: slave}, single=False)
    identity = ModbusDeviceIdentification(
        info_name={"VendorName": args.vendor, "ProductCode": args.product, "MajorMinorRevision": args.version})
    if args.ready:
        with open(args.ready, "w") as out:
            out.write("ready\n")
    StartSerialServer(context=context, identity=identity, framer=ModbusRtuFramer, port=args.port, baudrate=19200,
                      timeout=0.05)


if __name__ == "__main__":
    main()
