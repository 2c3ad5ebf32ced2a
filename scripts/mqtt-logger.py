#!/usr/bin/python3
"""A plant's logger for the MQTT soak: a session the broker keeps, subscribed at QoS 2, each
message printed once as `TOPIC PAYLOAD` on a line of its own (and on stderr each granted
subscription), reconnecting on its own until
SIGTERM or SIGINT ends it.

  scripts/mqtt-logger.py PORT FILTER CLIENT_ID

Paho (Debian's python3-paho-mqtt) keeps a QoS 2 message that waits for its PUBREL under its
packet id, so a PUBLISH the broker sends again after a reconnection (it never saw our PUBREC)
takes the waiting one's place and the message is handed on once, at the PUBREL. libmosquitto's
client (mosquitto_sub) keeps such a repeat as a second entry beside the first; the entry left
over is handed on, in the place of a new message, when the broker's packet ids come round to
its id again: a message twice and one lost, after 65535 messages to that subscriber.
"""
import signal
import sys

import paho.mqtt.client as mqtt


def main():
    port, topic_filter, client_id = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    client = mqtt.Client(client_id=client_id, clean_session=False,
                         protocol=mqtt.MQTTv311)
    client.on_connect = lambda c, userdata, flags, rc: rc == 0 and c.subscribe(topic_filter, 2)
    client.on_message = lambda c, userdata, message: print(
        message.topic, message.payload.decode(errors="replace"), flush=True)
    client.on_subscribe = lambda c, userdata, mid, granted: print(
        "mqtt-logger: subscribed", file=sys.stderr, flush=True)
    client.reconnect_delay_set(min_delay=1, max_delay=2)
    signal.signal(signal.SIGTERM, lambda *_: client.disconnect())
    signal.signal(signal.SIGINT, lambda *_: client.disconnect())
    client.connect_async("127.0.0.1", port, keepalive=10)
    client.loop_forever(retry_first_connection=True)


if __name__ == "__main__":
    main()
