#!/usr/bin/env python3
"""A name server that lies: it answers on ADDRESS port 53 with crafted
records (names with blanks, NULs and dots inside labels, records of other
owners, types and classes, replies from another port) for the resolver
test dns_crafted.cc, and ends by itself after LIFETIME seconds.

Usage: crafted_dns.py ADDRESS READY_FILE [LIFETIME]
"""
import select
import socket
import struct
import sys
import time


def labels(*parts):
    """A name in wire form from raw labels (bytes), without compression."""
    out = b""
    for p in parts:
        out += bytes([len(p)]) + p
    return out + b"\0"


def name(text):
    return labels(*[p.encode() for p in text.split(".")])


def record(owner, rtype, data, rclass=1, ttl=60):
    return owner + struct.pack(">HHIH", rtype, rclass, ttl, len(data)) + data


def a(text):
    return bytes(int(x) for x in text.split("."))


def reverse(ip):
    return ".".join(reversed(ip.split("."))) + ".in-addr.arpa"


ZONE = "hostile.test"

# Answers by query name (lower case): a list of records, each built for the
# query's id. Names of the forward cases are in ZONE; the PTR cases are for
# the addresses 10.9.0.x.
def answers_for(qname, qtype):
    z = ZONE
    own = name(qname)
    if qname == "good." + z and qtype == 1:
        return [record(own, 1, a("10.1.1.1"))]
    if qname == "alias." + z and qtype == 1:
        return [record(own, 5, name("good." + z)), record(name("good." + z), 1, a("10.1.1.1"))]
    if qname == "type257." + z:
        # A type whose low byte is 1 (the A type) carrying four bytes.
        return [record(own, 257, a("10.6.6.6"))]
    if qname == "chaos." + z:
        return [record(own, 1, a("10.6.6.6"), rclass=3)]
    if qname == "stranger." + z:
        return [record(name("elsewhere." + z), 1, a("10.6.6.6"))]
    if qname == "aaaa-for-a." + z and qtype == 1:
        # An IPv6 address where an IPv4 one was asked for.
        return [record(own, 28, bytes(range(16)))]
    if qname == "mixed." + z and qtype == 1:
        return [
            record(name("elsewhere." + z), 1, a("10.6.6.1")),
            record(own, 1, a("10.6.6.2"), rclass=3),
            record(own, 257, a("10.6.6.3")),
            record(own, 1, a("10.1.1.2")),
        ]
    if qname == "badcname." + z and qtype == 1:
        # A CNAME to a target that is no host name, then its A record.
        bad = labels(b"bad name", b"hostile", b"test")
        return [record(own, 5, bad), record(bad, 1, a("10.6.6.6"))]
    if qname == "six." + z and qtype == 28:
        return [record(own, 28, bytes([0x20, 0x01, 0x0d, 0xb8] + [0] * 11 + [5]))]
    if qname == "six." + z and qtype == 1:
        return []
    ptr_targets = {
        "10.9.0.1": labels(b"bad name", b"hostile", b"test"),
        "10.9.0.2": labels(b"a;b\nc", b"hostile", b"test"),
        "10.9.0.3": labels(b"ok\0evil", b"hostile", b"test"),
        "10.9.0.4": labels(b"www.kelto", b"test"),
        "10.9.0.6": name("good." + z),
    }
    for ip, target in ptr_targets.items():
        if qname == reverse(ip) and qtype == 12:
            return [record(own, 12, target)]
    if qname == reverse("10.9.0.5") and qtype == 12:
        # The PTR record of another address.
        return [record(name(reverse("10.9.0.99")), 12, name("other." + z))]
    if qname == reverse("10.9.0.7") and qtype == 12:
        # A classless delegation: a CNAME into the delegated zone, then its
        # PTR record.
        delegated = "7.0-24.0.9.10.in-addr.arpa"
        return [record(own, 5, name(delegated)), record(name(delegated), 12, name("delegated." + z))]
    if qname in KNOWN:
        return []  # a name that exists, without records of this type
    return None


KNOWN = {n + "." + ZONE for n in ("good", "alias", "aaaa-for-a", "mixed", "badcname", "six",
                                  "wrongport")}
KNOWN |= {reverse("10.9.0.%d" % i) for i in range(1, 8)}


def parse_question(msg):
    pos = 12
    parts = []
    while pos < len(msg) and msg[pos] != 0:
        n = msg[pos]
        parts.append(msg[pos + 1:pos + 1 + n].decode("latin-1"))
        pos += 1 + n
    pos += 1
    qtype, qclass = struct.unpack(">HH", msg[pos:pos + 4])
    return ".".join(parts).lower(), qtype, qclass, msg[12:pos + 4]


def reply(msg, records, rcode=0):
    qid = msg[:2]
    flags = struct.pack(">BB", 0x81 | (msg[2] & 0x78), 0x80 | rcode)
    _, _, _, question = parse_question(msg)
    head = qid + flags + struct.pack(">HHHH", 1, len(records), 0, 0)
    return head + question + b"".join(records)


def main():
    address, ready = sys.argv[1], sys.argv[2]
    lifetime = float(sys.argv[3]) if len(sys.argv) > 3 else 120
    server = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind((address, 53))
    other = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    other.bind((address, 0))
    open(ready, "w").close()
    end = time.time() + lifetime
    delayed = []  # (time, data, peer): replies sent later from the right port
    while time.time() < end:
        timeout = 0.05 if delayed else 0.5
        r, _, _ = select.select([server], [], [], timeout)
        now = time.time()
        for item in [d for d in delayed if d[0] <= now]:
            server.sendto(item[1], item[2])
            delayed.remove(item)
        if not r:
            continue
        msg, peer = server.recvfrom(512)
        if len(msg) < 17:
            continue
        qname, qtype, qclass, _ = parse_question(msg)
        if qname == "wrongport." + ZONE and qtype == 1:
            # A forged answer from another port of the server's address at
            # once, the true one from port 53 a little later.
            other.sendto(reply(msg, [record(name(qname), 1, a("10.6.6.6"))]), peer)
            delayed.append((now + 0.2, reply(msg, [record(name(qname), 1, a("10.1.1.3"))]), peer))
            continue
        records = answers_for(qname, qtype)
        if records is None:
            server.sendto(reply(msg, [], rcode=3), peer)
        else:
            server.sendto(reply(msg, records), peer)


if __name__ == "__main__":
    main()
