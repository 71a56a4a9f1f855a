#!/usr/bin/python3
"""A Modbus RTU slave on a pseudo-terminal, answered by pymodbus.

The script opens a pseudo-terminal pair, puts a symbolic link to its device
side at the path given with --link and serves Modbus RTU requests that arrive
there. Requests are decoded, executed against a pymodbus slave context and
encoded by pymodbus itself; the script only cuts frames at the line's silence.

  --unit N          the slave's own address (default 1); other addresses
                    are ignored
  --answer-unit N   put N into the address byte of every answer (an answer
                    "from another slave"); by default the slave's own address
  --link PATH       where to put the link to the device side (required)

Data: holding registers 0..19 hold 1000 + i, input registers 0..9 hold
2000 + i, coils 0..31 alternate (1 at even addresses), discrete inputs 0..15
are 1 at multiples of three; every other address is unmapped (exception 2).
Device identification: vendor "Debian pymodbus", product "PTY-SLAVE",
revision "3.0".
"""

import argparse
import os
import select
import signal
import sys
import tty

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusSlaveContext
from pymodbus.device import ModbusControlBlock
from pymodbus.factory import ServerDecoder
from pymodbus.framer.rtu_framer import ModbusRtuFramer
from pymodbus.utilities import computeCRC

# A frame ends when the line has been quiet this long.
FRAME_GAP_S = 0.02


def make_context():
    return ModbusSlaveContext(
        hr=ModbusSequentialDataBlock(0, [1000 + i for i in range(20)]),
        ir=ModbusSequentialDataBlock(0, [2000 + i for i in range(10)]),
        co=ModbusSequentialDataBlock(0, [i % 2 == 0 for i in range(32)]),
        di=ModbusSequentialDataBlock(0, [i % 3 == 0 for i in range(16)]),
        zero_mode=True,
    )


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--unit", type=int, default=1)
    parser.add_argument("--answer-unit", type=int, default=None)
    parser.add_argument("--link", required=True)
    args = parser.parse_args()

    identity = ModbusControlBlock().Identity
    identity[0x00] = "Debian pymodbus"
    identity[0x01] = "PTY-SLAVE"
    identity[0x02] = "3.0"

    context = make_context()
    decoder = ServerDecoder()
    framer = ModbusRtuFramer(decoder)

    master, slave = os.openpty()
    tty.setraw(master)
    tty.setraw(slave)  # the device side stays open, so the line never hangs up
    try:
        os.unlink(args.link)
    except FileNotFoundError:
        pass
    os.symlink(os.ttyname(slave), args.link + ".tmp")
    os.replace(args.link + ".tmp", args.link)

    def stop(*_):
        try:
            os.unlink(args.link)
        except OSError:
            pass
        sys.exit(0)

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)

    while True:
        ready, _, _ = select.select([master], [], [], 1.0)
        if not ready:
            continue
        frame = os.read(master, 512)
        while select.select([master], [], [], FRAME_GAP_S)[0]:
            frame += os.read(master, 512)
        if len(frame) < 4:
            continue
        body, crc = frame[:-2], frame[-2:]
        if computeCRC(body) != int.from_bytes(crc, "big"):
            continue
        if body[0] != args.unit:
            continue
        request = decoder.decode(body[1:])
        if request is None:
            continue
        response = request.execute(context)
        response.unit_id = args.unit if args.answer_unit is None else args.answer_unit
        os.write(master, framer.buildPacket(response))


if __name__ == "__main__":
    main()
