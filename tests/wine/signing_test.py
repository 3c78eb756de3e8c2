#!/usr/bin/python3
"""Release signing of the Windows program: scripts/sign-windows-exe signs a
copy of serindo-ocr.exe with a throwaway self-signed code-signing certificate
made here with openssl (its key lives in a temporary folder for the run), has
it timestamped by a time-stamping stand-in on loopback (openssl ts), and
osslsigncode verify accepts the signature and the timestamp, and refuses the
file once a byte of it has changed. Without a certificate the script says so
and leaves the file alone; a certificate without its key is refused.

    signing_test.py --exe build/mingw/serindo-ocr.exe
"""

import argparse
import http.server
import os
import shutil
import subprocess
import sys
import tempfile
import threading
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
SIGN = ROOT / "scripts" / "sign-windows-exe"


class Failure(Exception):
    pass


def check(cond, what):
    if not cond:
        raise Failure(what)


def run(args, env=None, cwd=None):
    return subprocess.run([str(a) for a in args], env=env, cwd=cwd, capture_output=True, text=True, timeout=120)


def openssl(*args, cwd):
    r = run(["openssl", *args], cwd=cwd)
    check(r.returncode == 0, f"openssl {args[0]}: {r.stderr}")


def make_certificates(d):
    """A code-signing certificate and a time-stamping one, each self-signed, made now."""
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "sign.key", "-out", "sign.pem", "-days", "2",
            "-subj", "/CN=serindo-ocr test signer", "-addext", "keyUsage=critical,digitalSignature",
            "-addext", "extendedKeyUsage=codeSigning", cwd=d)
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "tsa.key", "-out", "tsa.pem", "-days", "2",
            "-subj", "/CN=serindo-ocr test time-stamping", "-addext", "keyUsage=critical,digitalSignature",
            "-addext", "extendedKeyUsage=critical,timeStamping", cwd=d)
    (d / "tsa.serial").write_text("01\n")
    (d / "tsa.cnf").write_text(f"""[ tsa ]
default_tsa = serindo
[ serindo ]
serial = {d}/tsa.serial
crypto_device = builtin
signer_cert = {d}/tsa.pem
signer_key = {d}/tsa.key
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha256, sha384, sha512
accuracy = secs:1
ordering = yes
tsa_name = yes
ess_cert_id_chain = no
ess_cert_id_alg = sha256
""")


def start_time_stamping(d):
    """An RFC 3161 service on loopback: each query answered by openssl ts -reply."""
    answered = []

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_POST(self):
            query = self.rfile.read(int(self.headers.get("Content-Length", 0)))
            (d / "query.tsq").write_bytes(query)
            r = subprocess.run(["openssl", "ts", "-reply", "-config", d / "tsa.cnf", "-queryfile", d / "query.tsq",
                                "-out", d / "reply.tsr"], capture_output=True, timeout=60)
            if r.returncode != 0:
                self.send_error(500, r.stderr.decode(errors="replace")[:200])
                return
            reply = (d / "reply.tsr").read_bytes()
            answered.append(self.headers.get("Content-Type"))
            self.send_response(200)
            self.send_header("Content-Type", "application/timestamp-reply")
            self.send_header("Content-Length", str(len(reply)))
            self.end_headers()
            self.wfile.write(reply)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, f"http://127.0.0.1:{server.server_address[1]}/", answered


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--exe", required=True)
    args = ap.parse_args()
    exe = Path(args.exe)
    if not exe.exists():
        print(f"FAIL: no {exe} (tests/wine/build-mingw builds it)")
        return 1
    if not shutil.which("osslsigncode"):
        print("FAIL: osslsigncode is missing (scripts/setup installs it)")
        return 1
    d = Path(tempfile.mkdtemp(prefix="serindo-signing-"))
    server = None
    try:
        make_certificates(d)
        key_lines = [l for l in (d / "sign.key").read_text().splitlines() if l and not l.startswith("-----")]
        copy = d / "serindo-ocr.exe"
        shutil.copy(exe, copy)
        original = copy.read_bytes()
        base = {k: v for k, v in os.environ.items() if not k.startswith("SERINDO_SIGN_")}

        # No certificate: said, and the file stays as it is.
        r = run([SIGN, copy], env=base)
        check(r.returncode == 0 and "is not signed" in r.stdout, f"without a certificate: {r.returncode} {r.stdout!r}")
        check(copy.read_bytes() == original, "the file changed without a certificate")

        # A certificate without its key is refused, the file unchanged.
        r = run([SIGN, copy], env=dict(base, SERINDO_SIGN_CERT=str(d / "sign.pem")))
        check(r.returncode == 1 and copy.read_bytes() == original, f"a certificate alone: {r.returncode} {r.stderr!r}")

        # The wrong key: refused, the file unchanged, no key material in what it says.
        r = run([SIGN, copy], env=dict(base, SERINDO_SIGN_CERT=str(d / "sign.pem"), SERINDO_SIGN_KEY=str(d / "tsa.key")))
        check(r.returncode == 1 and copy.read_bytes() == original, f"the wrong key: {r.returncode}")
        check(not any(l in r.stdout + r.stderr for l in key_lines), "key material in the output")

        # Signed and timestamped.
        server, url, answered = start_time_stamping(d)
        env = dict(base, SERINDO_SIGN_CERT=str(d / "sign.pem"), SERINDO_SIGN_KEY=str(d / "sign.key"),
                   SERINDO_SIGN_TIMESTAMP_URL=url)
        r = run([SIGN, copy], env=env)
        check(r.returncode == 0, f"signing failed: {r.stdout} {r.stderr}")
        check("is signed with" in r.stdout and "timestamped by " + url in r.stdout, f"what it said: {r.stdout!r}")
        check(not any(l in r.stdout + r.stderr for l in key_lines), "key material in the output")
        check(answered == ["application/timestamp-query"], f"time-stamping queries: {answered}")
        check(not list(d.glob("serindo-ocr.exe.*")), f"files left beside it: {list(d.glob('serindo-ocr.exe.*'))}")
        v = run(["osslsigncode", "verify", "-CAfile", d / "sign.pem", "-TSA-CAfile", d / "tsa.pem", "-in", copy])
        check(v.returncode == 0 and "Signature verification: ok" in v.stdout, f"verify: {v.stdout} {v.stderr}")
        # (osslsigncode's wording differs between versions: the stand-in's certificate named in a
        # verification that passed is what both print.)
        check("CN=serindo-ocr test time-stamping" in v.stdout and "Timestamp is not available" not in v.stdout,
              f"the timestamp is not verified: {v.stdout}")
        check("Text description: 오딘세린도-OCR" in v.stdout, "the program's name in the signature")

        # One byte of the program changed after signing: the signature no longer holds.
        data = bytearray(copy.read_bytes())
        data[len(original) // 2] ^= 0xFF
        tampered = d / "tampered.exe"
        tampered.write_bytes(bytes(data))
        v = run(["osslsigncode", "verify", "-CAfile", d / "sign.pem", "-TSA-CAfile", d / "tsa.pem", "-in", tampered])
        check(v.returncode != 0, "a changed file still verifies")
    except Failure as e:
        print(f"FAIL: {e}")
        return 1
    finally:
        if server:
            server.shutdown()
        shutil.rmtree(d, ignore_errors=True)
    print("signing: signed, timestamped and verified; unsigned without a certificate; refused with a wrong key")
    return 0


if __name__ == "__main__":
    sys.exit(main())
