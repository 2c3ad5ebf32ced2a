#!/usr/bin/python3
"""The MQTT soak's logger (scripts/mqtt-logger.py) against Debian's mosquitto, started here on a
free loopback port with a config of the test's own: a QoS 2 message whose PUBREC the broker
never saw (the connection cut just then, as a broker restart cuts it) is sent again by the
broker when the logger is back, and must still be printed once; and once the broker's packet
ids for the logger come round to that message's id, the newer message under it is printed,
not the old one again.

  mqtt_logger_test.py LOGGER
"""
import os
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import paho.mqtt.client as mqtt

LOGGER = None
# The broker's packet ids for one client run 1..65535 and then start again.
PACKET_IDS = 65535


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_until(condition, seconds, what):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError(f"{what} not within {seconds} s")
        time.sleep(0.05)


def read_packet(sock):
    """One MQTT control packet, whole, or None at the end of the stream."""
    def read(n):
        data = b""
        while len(data) < n:
            chunk = sock.recv(n - len(data))
            if not chunk:
                return None
            data += chunk
        return data
    header = read(1)
    if header is None:
        return None
    length, shift, raw = 0, 0, b""
    while True:
        byte = read(1)
        if byte is None:
            return None
        raw += byte
        length |= (byte[0] & 0x7F) << shift
        shift += 7
        if byte[0] < 0x80:
            break
    body = read(length)
    return None if body is None else header + raw + body


class PubrecCutter:
    """Between the logger and the broker: passes everything, except that the logger's first
    PUBREC is held back and both connections cut in its place."""

    def __init__(self, broker_port):
        self.broker_port = broker_port
        self.server = socket.create_server(("127.0.0.1", 0))
        self.port = self.server.getsockname()[1]
        self.cut = threading.Event()
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        while True:
            try:
                client, _ = self.server.accept()
            except OSError:
                return
            broker = socket.create_connection(("127.0.0.1", self.broker_port))
            threading.Thread(target=self.down, args=(broker, client), daemon=True).start()
            threading.Thread(target=self.up, args=(client, broker), daemon=True).start()

    @staticmethod
    def close(*sockets):
        for s in sockets:
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def down(self, broker, client):
        try:
            while data := broker.recv(65536):
                client.sendall(data)
        except OSError:
            pass
        self.close(broker, client)

    def up(self, client, broker):
        try:
            while packet := read_packet(client):
                if packet[0] >> 4 == 5 and not self.cut.is_set():
                    self.cut.set()
                    break
                broker.sendall(packet)
        except OSError:
            pass
        self.close(client, broker)


class LoggerTakesARepeatedQos2MessageOnce(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.port = free_port()
        config = os.path.join(self.folder.name, "mosquitto.conf")
        with open(config, "w") as f:
            f.write(f"listener {self.port} 127.0.0.1\nallow_anonymous true\n"
                    "max_queued_messages 0\n")
        self.broker = subprocess.Popen(["/usr/sbin/mosquitto", "-c", config],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until(self.broker_listens, 20, "the broker's listener")
        self.cutter = PubrecCutter(self.port)
        self.output = os.path.join(self.folder.name, "logged.txt")
        with open(self.output, "w") as output:
            self.logger = subprocess.Popen([LOGGER, str(self.cutter.port), "t/#", "logger"],
                                           stdout=output, stderr=subprocess.DEVNULL)
        self.publisher = mqtt.Client(client_id="publisher", protocol=mqtt.MQTTv311)
        self.publisher.max_inflight_messages_set(100)
        self.publisher.max_queued_messages_set(0)

    def tearDown(self):
        self.publisher.loop_stop()
        for process in (self.logger, self.broker):
            process.terminate()
            process.wait(30)
        self.cutter.server.close()
        self.folder.cleanup()

    def broker_listens(self):
        try:
            socket.create_connection(("127.0.0.1", self.port)).close()
            return True
        except OSError:
            return False

    def logged(self):
        with open(self.output) as output:
            return [line.rstrip("\n") for line in output]

    def test_a_message_sent_again_after_a_cut_pubrec_is_logged_once(self):
        # A subscription at QoS 2 exists when a message published to it is routed to it.
        self.publisher.connect("127.0.0.1", self.port)
        self.publisher.loop_start()
        probe = 0

        def probed():
            nonlocal probe
            probe += 1
            self.publisher.publish("t/probe", str(probe), qos=0).wait_for_publish()
            return any(line.startswith("t/probe") for line in self.logged())
        wait_until(probed, 60, "the logger's subscription")

        self.publisher.publish("t/a", "first", qos=2)
        wait_until(self.cutter.cut.is_set, 30, "the logger's PUBREC")
        wait_until(lambda: "t/a first" in self.logged(), 60, "the message after the cut")

        # The broker's ids for the logger come round to "first"'s id within the last hundred;
        # those go at QoS 2, the ones before at QoS 1, which is quicker and takes ids alike.
        # The publisher's own ids come round too: it sends a thousand at a time, so that no
        # id waits twice in its queue, and each QoS 2 message alone (Paho 1.6 leaves a burst
        # of them waiting for their PUBREL).
        count = PACKET_IDS + 5
        for n in range(1, count + 1):
            qos = 2 if n > count - 100 else 1
            sent = self.publisher.publish("t/b", f"n{n}", qos=qos)
            if n % 1000 == 0 or qos == 2:
                sent.wait_for_publish(60)
        wait_until(lambda: f"t/b n{count}" in self.logged(), 300, "the last message")
        time.sleep(2)  # anything handed on twice would come now

        logged = self.logged()
        self.assertEqual(logged.count("t/a first"), 1)
        numbered = [line for line in logged if line.startswith("t/b ")]
        self.assertEqual(numbered, [f"t/b n{n}" for n in range(1, count + 1)])


if __name__ == "__main__":
    LOGGER = sys.argv.pop(1)
    unittest.main()
