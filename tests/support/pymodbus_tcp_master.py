"""A Modbus TCP master of pymodbus's making, for tests of a gateway against one this project did
not write: pymodbus's TCP client reads, writes, asks for identification and meets exceptions,
and prints one line for each outcome.

    pymodbus_tcp_master.py PORT

Against units 5 (a transmitter), 7 (absent) and 9 (one that identifies itself) on 127.0.0.1.
"""
import sys

from pymodbus.client import ModbusTcpClient
from pymodbus.mei_message import ReadDeviceInformationRequest
from pymodbus.other_message import ReportSlaveIdRequest


def outcome(reply):
    if reply.isError():
        return "exception %d" % reply.exception_code
    return None


def main():
    client = ModbusTcpClient("127.0.0.1", port=int(sys.argv[1]), timeout=10, retries=0)
    if not client.connect():
        print("no connection")
        return 1
    reply = client.read_holding_registers(2, 3, slave=5)
    print("read 5:", outcome(reply) or reply.registers)
    reply = client.write_registers(3, [6], slave=5)
    print("write 5:", outcome(reply) or (reply.address, reply.count))
    reply = client.read_holding_registers(3, 1, slave=6)
    print("read 6:", outcome(reply) or reply.registers)
    print("read 7:", outcome(client.read_holding_registers(0, 2, slave=7)))
    reply = client.execute(ReadDeviceInformationRequest(unit=9))
    print("ident 9:", outcome(reply) or "|".join(
        reply.information[i].decode() for i in sorted(reply.information)))
    print("ident 6:", outcome(client.execute(ReadDeviceInformationRequest(unit=6))))
    reply = client.execute(ReportSlaveIdRequest(unit=9))
    print("serverid 9:", outcome(reply) or reply.identifier.hex())
    print("serverid 6:", outcome(client.execute(ReportSlaveIdRequest(unit=6))))
    client.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
