"""A Modbus TCP server of pymodbus's making, for tests of the tool against one this project did
not write: each unit id served holds its registers as a transmitter does (0x0000-0x0001 the
primary value as a float, high half first, 0x0002 the parity code, 0x0003 the slave address,
0x0004 the baud code). A request to a unit id it does not serve goes unanswered (pymodbus drops
it as its framer reads it); one beyond the registers is refused with exception 2.

    pymodbus_tcp_server.py PORT [--late ADDRESS:MS] ADDRESS VALUE [ADDRESS VALUE ...]

With --late, its first reply to ADDRESS goes out MS milliseconds late (the server does nothing
else meanwhile, as a gateway busy with a slow device). Serves on 127.0.0.1:PORT until it is
killed.
"""
import struct
import sys
import time

from pymodbus.datastore import (ModbusSequentialDataBlock, ModbusServerContext,
                                ModbusSlaveContext)
from pymodbus.server import StartTcpServer


def transmitter(address, value):
    high, low = struct.unpack(">HH", struct.pack(">f", value))
    registers = ModbusSequentialDataBlock(0, [high, low, 0, address, 3])
    return ModbusSlaveContext(hr=registers, zero_mode=True)


def late_first_reply(unit, delay):
    """A response manipulator that holds back the first reply to `unit` for `delay` s."""
    pending = [True]

    def manipulate(response):
        if pending[0] and response.unit_id == unit:
            pending[0] = False
            time.sleep(delay)
        return response, False

    return manipulate


def main():
    port = int(sys.argv[1])
    pairs = sys.argv[2:]
    manipulator = None
    if pairs and pairs[0] == "--late":
        unit, milliseconds = pairs[1].split(":")
        manipulator = late_first_reply(int(unit), int(milliseconds) / 1000)
        pairs = pairs[2:]
    units = {int(pairs[i]): transmitter(int(pairs[i]), float(pairs[i + 1]))
             for i in range(0, len(pairs), 2)}
    # Taking the port again at once when restarted, as a gateway does: the connections of the
    # server before it may still hold it (TIME_WAIT).
    StartTcpServer(context=ModbusServerContext(slaves=units, single=False),
                   address=("127.0.0.1", port), allow_reuse_address=True,
                   response_manipulator=manipulator)


if __name__ == "__main__":
    main()
