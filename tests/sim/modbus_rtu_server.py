#!/usr/bin/python3
"""A Modbus RTU server of Debian's pymodbus on a serial device.

Meant for one end of a socat pseudo-terminal pair; the program under test
opens the other end. pymodbus's own serial server decodes, executes and
answers every request.

  --port PATH   the serial device to serve (required)
  --unit N      a server address (default 1); repeat it to serve several
  --dump PATH   after every write, the datastore is written there as JSON
                {"co": [...], "hr": [...]} (coils 0..31, holding 0..31)

Data: holding registers 0..31 hold 1000 + i, input registers 0..15 hold
2000 + i, coils 0..31 are set at even addresses, discrete inputs 0..15 at
multiples of three; every other address answers exception 2.
"""

import argparse
import json
import os

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.server import StartSerialServer
from pymodbus.transaction import ModbusRtuFramer


class DumpingBlock(ModbusSequentialDataBlock):
    """A data block that writes the whole store to the dump file after a write."""

    def __init__(self, address, values, on_write):
        super().__init__(address, values)
        self.on_write = on_write

    def setValues(self, address, values):
        super().setValues(address, values)
        self.on_write()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", required=True)
    parser.add_argument("--unit", type=int, action="append")
    parser.add_argument("--dump", default=None)
    args = parser.parse_args()

    blocks = {}

    def dump():
        if not args.dump:
            return
        data = {"co": [int(bool(v)) for v in blocks["co"].values[:32]],
                "hr": list(blocks["hr"].values[:32])}
        tmp = args.dump + ".tmp"
        with open(tmp, "w") as out:
            json.dump(data, out)
        os.replace(tmp, args.dump)

    blocks["co"] = DumpingBlock(0, [i % 2 == 0 for i in range(32)], dump)
    blocks["hr"] = DumpingBlock(0, [1000 + i for i in range(32)], dump)
    slave = ModbusSlaveContext(
        di=ModbusSequentialDataBlock(0, [i % 3 == 0 for i in range(16)]),
        co=blocks["co"],
        hr=blocks["hr"],
        ir=ModbusSequentialDataBlock(0, [2000 + i for i in range(16)]),
        zero_mode=True,
    )
    units = args.unit or [1]
    context = ModbusServerContext(slaves={unit: slave for unit in units}, single=False)
    dump()
    StartSerialServer(context=context, framer=ModbusRtuFramer, port=args.port, baudrate=19200, timeout=0.05)


if __name__ == "__main__":
    main()
