"""A Modbus RTU device of pymodbus's making, for tests of the tool against one this project did
not write: pymodbus's serial server on a pseudo-terminal, its registers laid out as a
transmitter's (0x0000-0x0001 the primary value as a float, high half first, 0x0002 the parity
code, 0x0003 the slave address, 0x0004 the baud code). Like many devices that frame requests by
their length, it keeps bytes it cannot make a request of, such as the AA temperature query, and
loses the request that follows them.

    pymodbus_rtu_device.py LINK ADDRESS VALUE [VENDOR PRODUCT REVISION]

With VENDOR, PRODUCT and REVISION it answers a read of device identification (function 43/14)
with them as its basic objects.

pyserial opens a device by its path, and a pseudo-terminal's master side has none: the server
gets one pseudo-terminal, the tool another linked at LINK, and the bytes are carried between
their master sides. Runs until it is killed.
"""
import os
import select
import struct
import sys
import threading
import tty

from pymodbus.device import ModbusDeviceIdentification
from pymodbus.datastore import (ModbusSequentialDataBlock, ModbusServerContext,
                                ModbusSlaveContext)
from pymodbus.server import StartSerialServer
from pymodbus.transaction import ModbusRtuFramer


def carry(one, other):
    """Carries the bytes between two master sides, both ways, for ever."""
    peer = {one: other, other: one}
    while True:
        ready, _, _ = select.select([one, other], [], [])
        for side in ready:
            os.write(peer[side], os.read(side, 4096))


def main():
    link, address, value = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
    identity = None
    if len(sys.argv) == 7:
        identity = ModbusDeviceIdentification(info_name={
            "VendorName": sys.argv[4], "ProductCode": sys.argv[5],
            "MajorMinorRevision": sys.argv[6]})
    high, low = struct.unpack(">HH", struct.pack(">f", value))
    registers = ModbusSequentialDataBlock(0, [high, low, 0, address, 3])
    context = ModbusServerContext(
        slaves={address: ModbusSlaveContext(hr=registers, zero_mode=True)}, single=False)
    server_master, server_side = os.openpty()
    tool_master, tool_side = os.openpty()
    for side in (server_side, tool_side):
        tty.setraw(side)
    threading.Thread(target=carry, args=(server_master, tool_master), daemon=True).start()
    os.symlink(os.ttyname(tool_side), link)
    StartSerialServer(context=context, framer=ModbusRtuFramer, identity=identity,
                      port=os.ttyname(server_side), baudrate=9600)


if __name__ == "__main__":
    main()
