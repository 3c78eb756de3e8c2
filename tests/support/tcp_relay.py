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
    drop-answer-at-request N
                           the Nth request from now on is passed on whole, but
                           nothing the server sends on its connection reaches
                           the client any more (the answer is lost); the
                           connection stays open. Prints "answer dropped at
                           request N".
    swallow-at-request N   the Nth request from now on and everything after it
                           on its connection is dropped, both ways; the
                           connection stays open. Prints "swallowed request N".
    silence                every connection open now goes silent without
                           closing: nothing passes either way, as over a
                           connection whose peer went away without a word; new
                           connections pass as before
    mute / unmute          new connections are accepted and then get nothing
                           through, either way (a server that never answers) /
                           pass again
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


class Link:
    """One client's connection through the relay: what may pass which way."""

    def __init__(self, client, server, muted):
        self.client = client
        self.server = server
        self.to_server = not muted  # under Relay.lock
        self.to_client = not muted  # under Relay.lock


class Relay:
    def __init__(self, target, port):
        host, tport = target.rsplit(":", 1)
        self.target = (host, int(tport))
        self.lock = threading.Lock()
        self.conns = []  # Links, under lock
        self.listener = None
        self.port = port
        self.requests = 0  # under lock
        self.armed = None  # (requests left until it acts, seconds, N, action), under lock
        self.muted = False  # under lock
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
        for link in conns:
            for s in (link.client, link.server):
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
                link = Link(client, server, self.muted)
                self.conns.append(link)
            threading.Thread(target=self._client_to_server, args=(link,), daemon=True).start()
            threading.Thread(target=self._server_to_client, args=(link,), daemon=True).start()

    def _server_to_client(self, link):
        src, dst = link.server, link.client
        try:
            while True:
                data = src.recv(65536)
                if not data:
                    break
                with self.lock:
                    passes = link.to_client
                if passes:
                    dst.sendall(data)
        except OSError:
            pass
        with self.lock:
            silent = not link.to_client
        # A silent connection stays open on the client's side whatever the
        # server does: the client is told nothing.
        for s in (src,) if silent else (src, dst):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def _client_to_server(self, link):
        client, server = link.client, link.server
        stream = ClientStream()
        try:
            while True:
                data = client.recv(65536)
                if not data:
                    break
                for piece, opens in stream.feed(data):
                    if opens:
                        fired = None
                        with self.lock:
                            self.requests += 1
                            if self.armed is not None:
                                left, seconds, nth, action = self.armed
                                self.armed = (left - 1, seconds, nth, action)
                                if left - 1 == 0:
                                    fired = self.armed
                                    self.armed = None
                                    if action == "drop-answer":
                                        link.to_client = False
                                    elif action == "swallow":
                                        link.to_client = link.to_server = False
                        if fired is not None:
                            _, seconds, nth, action = fired
                            if action == "cut":
                                say(f"cut at request {nth}")
                                self.cut(seconds)
                                return
                            if action == "drop-answer":
                                say(f"answer dropped at request {nth}")
                            else:
                                say(f"swallowed request {nth}")
                    with self.lock:
                        passes = link.to_server
                    if passes:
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
                self.armed = (n, seconds, n, "cut")
            say("ok armed")
        elif verb in ("drop-answer-at-request", "swallow-at-request"):
            n = int(words[1])
            with self.lock:
                self.armed = (n, 0, n, "drop-answer" if verb.startswith("drop") else "swallow")
            say("ok armed")
        elif verb == "silence":
            with self.lock:
                for link in self.conns:
                    link.to_client = link.to_server = False
                count = len(self.conns)
            say(f"ok silenced {count}")
        elif verb in ("mute", "unmute"):
            with self.lock:
                self.muted = verb == "mute"
            say(f"ok {verb}d")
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
