#!/usr/bin/python3
"""A Modbus RTU server of Debian's pymodbus standing in for an SV-200 flow meter.

Meant for one end of a socat pseudo-terminal pair; the program under test
opens the other end. pymodbus's own serial server decodes, checks,
executes and answers every request.

  --port PATH   the serial device to serve (required)
  --unit N      the server address (default 1)
  --dump PATH   the record selection register 0x1100 and the next one are
                written there as JSON {"sel": [a, b]} at start and after
                every write

Data: input registers 0..0x113F hold i & 0xFF; holding registers 0x1100 and
0x1101 are the record selection.
"""

import argparse
import json
import os

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.server import StartSerialServer
from pymodbus.transaction import ModbusRtuFramer


class SelectionBlock(ModbusSequentialDataBlock):
    """The selection registers; the store is dumped after every write."""

    def __init__(self, address, values, on_write):
        super().__init__(address, values)
        self.on_write = on_write

    def setValues(self, address, values):
        super().setValues(address, values)
        self.on_write()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", required=True)
    parser.add_argument("--unit", type=int, default=1)
    parser.add_argument("--dump", required=True)
    args = parser.parse_args()

    holder = {}

    def dump():
        values = holder["hr"].getValues(0x1100, 2)
        tmp = args.dump + ".tmp"
        with open(tmp, "w") as out:
            json.dump({"sel": list(values)}, out)
        os.replace(tmp, args.dump)

    holder["hr"] = SelectionBlock(0x1100, [0, 0], dump)
    slave = ModbusSlaveContext(
        ir=ModbusSequentialDataBlock(0, [i & 0xFF for i in range(0x1140)]),
        hr=holder["hr"],
        zero_mode=True,
    )
    context = ModbusServerContext(slaves={args.unit: slave}, single=False)
    dump()
    StartSerialServer(context=context, framer=ModbusRtuFramer, port=args.port, baudrate=9600, timeout=0.05)


if __name__ == "__main__":
    main()
