#!/usr/bin/python3
"""A TCP relay on loopback that can take a server away for a while: the program
talks to the relay, the relay to the server, and on command the relay cuts every
connection and refuses new ones (its port closed) for some seconds, as a
network gap or a restarting service would.

    tcp_relay.py --target HOST:PORT [--port N]

Prints "RELAY=127.0.0.1:PORT" once it listens, then reads one command per line
on standard input and answers each with a line starting "ok":

    down                   cut every connection, close the port
    up                     open the port again
    cut SECONDS            down now, up SECONDS later
    cut-at-request N SECS  count the requests that clients start from now on
                           (gRPC: HTTP/2 streams the client opens); the Nth is
                           not passed on: everything is cut there, for SECS
                           seconds. Prints "cut at request N" when it happens.
    requests               the requests seen since the relay started
    quit

It reads HTTP/2 frame headers of what clients send (to count streams), and
passes everything else on as it is.
"""

import argparse
import socket
import sys
import threading
import time

PREFACE = b"PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n"
HEADERS = 0x1

_out_lock = threading.Lock()


def say(line):
    with _out_lock:
        sys.stdout.write(line + "\n")
        sys.stdout.flush()


class ClientStream:
    """Splits what one client sends into the preface and whole HTTP/2 frames and
    tells which frames open a new stream. Anything that is not HTTP/2 passes
    through as it comes."""

    def __init__(self):
        self.buf = b""
        self.preface_done = False
        self.http2 = True
        self.streams = set()

    def feed(self, data):
        """Yields (bytes, opens_stream) pieces, in order, as soon as they are whole."""
        if not self.http2:
            yield data, False
            return
        self.buf += data
        if not self.preface_done:
            if len(self.buf) < len(PREFACE):
                if not PREFACE.startswith(self.buf):
                    self.http2 = False
                    data, self.buf = self.buf, b""
                    yield data, False
                return
            if not self.buf.startswith(PREFACE):
                self.http2 = False
                data, self.buf = self.buf, b""
                yield data, False
                return
            self.preface_done = True
            yield self.buf[:len(PREFACE)], False
            self.buf = self.buf[len(PREFACE):]
        while len(self.buf) >= 9:
            length = int.from_bytes(self.buf[0:3], "big")
            if len(self.buf) < 9 + length:
                return
            kind = self.buf[3]
            stream = int.from_bytes(self.buf[5:9], "big") & 0x7FFFFFFF
            frame, self.buf = self.buf[:9 + length], self.buf[9 + length:]
            opens = kind == HEADERS and stream != 0 and stream not in self.streams
            if opens:
                self.streams.add(stream)
            yield frame, opens


class Relay:
    def __init__(self, target, port):
        host, tport = target.rsplit(":", 1)
        self.target = (host, int(tport))
        self.lock = threading.Lock()
        self.conns = []  # (client, server) socket pairs, under lock
        self.listener = None
        self.port = port
        self.requests = 0  # under lock
        self.armed = None  # (count at which to cut, seconds), under lock
        self.generation = 0  # bumped by every down, under lock
        self.up()

    # --- the port ------------------------------------------------------

    def up(self):
        with self.lock:
            if self.listener is not None:
                return
            s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            s.bind(("127.0.0.1", self.port))
            s.listen(64)
            self.port = s.getsockname()[1]
            self.listener = s
            gen = self.generation
        threading.Thread(target=self._accept, args=(s, gen), daemon=True).start()

    def down(self):
        with self.lock:
            self.generation += 1
            listener, self.listener = self.listener, None
            conns, self.conns = self.conns, []
        if listener is not None:
            try:
                listener.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            listener.close()
        for pair in conns:
            for s in pair:
                try:
                    s.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
                s.close()

    def cut(self, seconds):
        self.down()

        def later():
            time.sleep(seconds)
            self.up()
            say(f"up again after {seconds} s")

        threading.Thread(target=later, daemon=True).start()

    # --- connections -----------------------------------------------------

    def _accept(self, listener, gen):
        while True:
            try:
                client, _ = listener.accept()
            except OSError:
                return
            try:
                server = socket.create_connection(self.target, timeout=10)
                server.settimeout(None)
            except OSError:
                client.close()
                continue
            for s in (client, server):
                s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            with self.lock:
                if gen != self.generation:
                    client.close()
                    server.close()
                    continue
                self.conns.append((client, server))
            threading.Thread(target=self._client_to_server, args=(client, server), daemon=True).start()
            threading.Thread(target=self._pump, args=(server, client), daemon=True).start()

    @staticmethod
    def _pump(src, dst):
        try:
            while True:
                data = src.recv(65536)
                if not data:
                    break
                dst.sendall(data)
        except OSError:
            pass
        for s in (src, dst):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def _client_to_server(self, client, server):
        stream = ClientStream()
        try:
            while True:
                data = client.recv(65536)
                if not data:
                    break
                for piece, opens in stream.feed(data):
                    if opens:
                        cut_for = None
                        with self.lock:
                            self.requests += 1
                            if self.armed is not None:
                                self.armed = (self.armed[0] - 1, self.armed[1], self.armed[2])
                                if self.armed[0] == 0:
                                    cut_for, nth = self.armed[1], self.armed[2]
                                    self.armed = None
                        if cut_for is not None:
                            say(f"cut at request {nth}")
                            self.cut(cut_for)
                            return
                    server.sendall(piece)
        except OSError:
            pass
        for s in (client, server):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    # --- commands --------------------------------------------------------

    def command(self, line):
        words = line.split()
        if not words:
            return True
        verb = words[0]
        if verb == "down":
            self.down()
            say("ok down")
        elif verb == "up":
            self.up()
            say("ok up")
        elif verb == "cut":
            self.cut(float(words[1]))
            say("ok cut")
        elif verb == "cut-at-request":
            n, seconds = int(words[1]), float(words[2])
            with self.lock:
                self.armed = (n, seconds, n)
            say("ok armed")
        elif verb == "requests":
            with self.lock:
                say(f"ok {self.requests}")
        elif verb == "quit":
            say("ok quit")
            return False
        else:
            say(f"error unknown command {verb!r}")
        return True


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--target", required=True, help="HOST:PORT of the server")
    ap.add_argument("--port", type=int, default=0)
    args = ap.parse_args()
    relay = Relay(args.target, args.port)
    say(f"RELAY=127.0.0.1:{relay.port}")
    for line in sys.stdin:
        try:
            if not relay.command(line):
                break
        except (IndexError, ValueError) as e:
            say(f"error {e}")
    relay.down()


if __name__ == "__main__":
    main()
