#!/usr/bin/python3
"""The test phase reaches nothing but loopback: scripts/test runs CTest in a
network namespace of its own with only the loopback interface up, and says so
in SERINDO_TEST_NETWORK=loopback-only. Inside it, every connection to another
address must fail at once (the kernel has no route), so a test or a tool that
tries to reach the outside fails instead of passing silently; loopback itself
must work, since every stand-in service listens there.

Run by hand outside scripts/test (no SERINDO_TEST_NETWORK), it skips (77).
"""

import errno
import os
import socket
import sys
import time

# Addresses a test or a library could try to reach: documentation ranges,
# the cloud metadata server Google's auth libraries probe, a private range.
TCP_TARGETS = [
    (socket.AF_INET, ("192.0.2.1", 443)),
    (socket.AF_INET, ("169.254.169.254", 80)),
    (socket.AF_INET, ("10.0.0.1", 53)),
    (socket.AF_INET6, ("2001:db8::1", 443)),
]
# Refused by the kernel at once: no route, no such address on any interface.
REFUSALS = {errno.ENETUNREACH, errno.EHOSTUNREACH, errno.EADDRNOTAVAIL, errno.EAFNOSUPPORT}
NAMES = ["metadata.google.internal", "firestore.googleapis.com"]


def connect_error(family, address):
    """None when the connection was made, else (errno or 'timeout', seconds taken)."""
    try:
        s = socket.socket(family, socket.SOCK_STREAM)
    except OSError as e:  # no IPv6 at all in this kernel: nothing to reach either
        return e.errno, 0.0
    s.settimeout(3.0)
    start = time.monotonic()
    try:
        s.connect(address)
        return None
    except socket.timeout:
        return "timeout", time.monotonic() - start
    except OSError as e:
        return e.errno, time.monotonic() - start
    finally:
        s.close()


def loopback_works(family, host):
    server = socket.socket(family, socket.SOCK_STREAM)
    try:
        server.bind((host, 0))
        server.listen(1)
        client = socket.create_connection(server.getsockname()[:2], timeout=3.0)
        conn, _ = server.accept()
        client.sendall(b"ping")
        ok = conn.recv(4) == b"ping"
        conn.close()
        client.close()
        return ok
    finally:
        server.close()


def main():
    if os.environ.get("SERINDO_TEST_NETWORK") != "loopback-only":
        print("skipped: not inside the loopback-only test phase of scripts/test")
        return 77
    failures = []
    for family, address in TCP_TARGETS:
        result = connect_error(family, address)
        if result is None:
            failures.append(f"connected to {address[0]} port {address[1]}")
        elif result[0] not in REFUSALS:
            name = result[0] if isinstance(result[0], str) else errno.errorcode.get(result[0], result[0])
            failures.append(f"{address[0]} port {address[1]}: {name} after {result[1]:.1f} s (want: no route)")
    udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    try:
        udp.sendto(b"x", ("192.0.2.1", 53))
        failures.append("a datagram to 192.0.2.1 port 53 went out")
    except OSError as e:
        if e.errno not in REFUSALS:
            failures.append(f"a datagram to 192.0.2.1 port 53: {errno.errorcode.get(e.errno, e.errno)}")
    finally:
        udp.close()
    for name in NAMES:
        try:
            found = socket.getaddrinfo(name, 443, proto=socket.IPPROTO_TCP)
            addresses = sorted({a[4][0] for a in found})
            if any(not a.startswith("127.") and a != "::1" for a in addresses):
                failures.append(f"{name} resolved to {addresses}")
        except socket.gaierror:
            pass  # no name service beyond the machine: as it should be
    if not loopback_works(socket.AF_INET, "127.0.0.1"):
        failures.append("loopback (127.0.0.1) does not carry a connection")
    if socket.has_ipv6 and os.path.exists("/proc/net/if_inet6"):
        with open("/proc/net/if_inet6") as f:
            if any(line.split()[-1] == "lo" for line in f) and not loopback_works(socket.AF_INET6, "::1"):
                failures.append("loopback (::1) does not carry a connection")
    for f in failures:
        print("FAIL:", f)
    if failures:
        return 1
    print("only loopback is reachable")
    return 0


if __name__ == "__main__":
    sys.exit(main())
