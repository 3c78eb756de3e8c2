"""A stand-in for Google's token service on 127.0.0.1, for the Wine tests of TLS: plain HTTP, or
HTTPS with a given certificate (reached as "localhost", the name the certificate is for). It
answers every grant with a token and keeps the claims of each assertion it was sent."""

import base64
import json
import ssl
import threading
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class TokenService:
    def __init__(self, cert=None, key=None):
        self.claims = []  # one per grant answered; appended by the server's threads
        service = self

        class Handler(BaseHTTPRequestHandler):
            def do_POST(self):
                form = urllib.parse.parse_qs(self.rfile.read(int(self.headers.get("Content-Length", "0"))).decode())
                assertion = form.get("assertion", [""])[0].split(".")
                payload = assertion[1] if len(assertion) == 3 else ""
                try:
                    claims = json.loads(base64.urlsafe_b64decode(payload + "=" * (-len(payload) % 4)))
                except ValueError:
                    claims = None
                body = json.dumps({"access_token": "ya29.stand-in", "expires_in": 3600,
                                   "token_type": "Bearer"}).encode()
                service.claims.append(claims)
                self.send_response(200)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.scheme = "http"
        if cert:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(cert, key)
            self.server.socket = context.wrap_socket(self.server.socket, server_side=True)
            self.scheme = "https"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    @property
    def grants(self):
        return len(self.claims)

    def url(self):
        host = "localhost" if self.scheme == "https" else "127.0.0.1"
        return f"{self.scheme}://{host}:{self.server.server_address[1]}/token"

    def close(self):
        self.server.shutdown()
        self.server.server_close()
