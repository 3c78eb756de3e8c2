#!/usr/bin/python3
"""TLS as the Windows program does it, under Wine, with no roots of its own.

    with-display -- wine_tls.py --prefix PREFIX --mingw MINGW_BUILD --stand-in FIRESTORE_TLS_STAND_IN

The prefix (tests/wine/make-prefix) trusts this run's test CA in the current
user's Root store and holds a certificate for "localhost" that it signed. The
Windows build's probe (wine_tls_probe.exe) is given no roots anywhere, so
what it trusts is what the system's stores trust:
- the store's gRPC channel to a stand-in for the store's service on the host
  (a token from a loopback token service on every call) is opened with the
  test CA's certificate, and refused with one from a CA the prefix does not
  know, for the same name, and with one from a CA in the Root store that the
  store allows for code signing only (as Windows would); a refused channel
  makes no call;
- the token exchange over HTTPS (libcurl with the system's store) is the
  same: accepted with the test CA's certificate, refused with the others;
- a refusal says, in the program's words, that the connection could not be
  verified, with the host and the TLS library's reason;
- the roots the store's channel trusts are the system's (the test CA, not the
  code-signing one) and the five Google roots the program carries, as
  Debian's ca-certificates holds them;
- the roots the program carries are trusted where the system's stores lack
  them, on both paths, and the system's stay trusted beside them: a second
  build of the probe carries a CA made at build time in their place
  (wine_tls_probe_carried.exe, tests/wine/make-carried-test-ca), which the
  prefix's stores never hold.
Ends non-zero, naming what failed or what is missing; never skips.
"""

import argparse
import re
import ssl
import subprocess
import sys
import tempfile
import threading
import traceback
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
from tls_services import TokenService  # noqa: E402
from wine_env import (ROOT, Missing, exe, private_prefix, require, start_wineserver, wine_env,  # noqa: E402
                      wine_stop_all, windows_path)

MAKE_KEY = ROOT / "tests" / "support" / "make-service-account"
# What the program says before the host and the reason (shared/const_data.h).
NOT_VERIFIED = "보안 연결을 확인할 수 없어 서버에 연결하지 않았습니다: "
GOOGLE_ROOTS = [Path("/usr/share/ca-certificates/mozilla") / f"{name}.crt"
                for name in ("GTS_Root_R1", "GTS_Root_R2", "GTS_Root_R3", "GTS_Root_R4", "GlobalSign_Root_CA")]


def der_certificates(pem_text):
    """The DER form of every certificate of a PEM text, in order."""
    return [ssl.PEM_cert_to_DER_cert(block) for block in
            re.findall(r"-----BEGIN CERTIFICATE-----.*?-----END CERTIFICATE-----", pem_text, re.S)]


def check(cond, what):
    if not cond:
        raise AssertionError(what)


def openssl(*args):
    subprocess.run(["openssl", *map(str, args)], check=True, capture_output=True, timeout=60)


def untrusted_certificate(tmp):
    """A CA of its own (never in the prefix) and a "localhost" certificate it signed: (cert, key)."""
    ca_key, ca_crt = tmp / "other-ca.key", tmp / "other-ca.crt"
    key, csr, crt, ext = tmp / "other.key", tmp / "other.csr", tmp / "other.crt", tmp / "other.ext"
    curve = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes"]
    openssl("req", "-x509", *curve, "-keyout", ca_key, "-out", ca_crt, "-days", "2", "-subj", "/CN=not a trusted CA",
            "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    openssl("req", *curve, "-keyout", key, "-out", csr, "-subj", "/CN=localhost")
    ext.write_text("subjectAltName=DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")
    openssl("x509", "-req", "-in", csr, "-CA", ca_crt, "-CAkey", ca_key, "-CAcreateserial", "-CAserial",
            tmp / "other.srl", "-out", crt, "-days", "2", "-extfile", ext)
    return crt, key


class StoreStandIn:
    """The host's TLS stand-in for the store's service (firestore_tls_stand_in)."""

    def __init__(self, program, cert, key):
        self.proc = subprocess.Popen([str(program), str(cert), str(key)], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, text=True)
        first = self.proc.stdout.readline().split()
        check(len(first) == 2 and first[0] == "port", f"the store's stand-in did not start (it said {first})")
        self.port = int(first[1])
        self.calls = []
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.proc.stdout:
            self.calls.append(line.split()[1:])

    def close(self):
        self.proc.stdin.close()
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.reader.join(timeout=5)


def probe(env, program, *args):
    """Runs the probe under Wine: (exit status, its result line)."""
    r = subprocess.run(["wine", str(program), *map(str, args)], env=env, stdin=subprocess.DEVNULL,
                       capture_output=True, text=True, encoding="utf-8", errors="replace", timeout=120)
    lines = [l.strip() for l in r.stdout.splitlines() if ":" in l]
    result = lines[-1] if lines else f"(no result line; stderr: {r.stderr.strip()[-500:]})"
    print(f"wine_tls: {Path(program).stem} {' '.join(map(str, args[:1]))}: exit {r.returncode}: {result}", flush=True)
    return r.returncode, result


def make_key(tmp, name, token_uri):
    path = tmp / name
    subprocess.run([str(MAKE_KEY), str(path), token_uri, "serindo-prod"], check=True, timeout=60)
    return path


def run(args, prefix):
    env = wine_env(prefix)
    program = exe(args.mingw, "tests/wine/wine_tls_probe.exe")
    stand_in = Path(args.stand_in)
    require(str(stand_in), stand_in.exists(), "the Linux build makes it (cmake --build build)")
    tls = prefix / "test-tls"
    for name in ("ca.crt", "localhost.crt", "localhost.key", "code-signing-only.crt", "code-signing-only.key"):
        require(str(tls / name), (tls / name).exists(),
                "tests/wine/make-prefix PREFIX makes the test CA; CTest's wine.prefix test does it once per run")
    trusted = (tls / "localhost.crt", tls / "localhost.key")
    # From a CA in the Root store that the store allows for code signing only.
    other_purpose = (tls / "code-signing-only.crt", tls / "code-signing-only.key")
    failures = []
    with tempfile.TemporaryDirectory() as tmp_name:
        tmp = Path(tmp_name)
        untrusted = untrusted_certificate(tmp)
        start_wineserver(env)
        services = []
        try:
            trust_file = prefix / "drive_c" / "trusted-roots.pem"
            code, line = probe(env, program, "roots", windows_path(trust_file))
            if code != 0:
                failures.append(f"the system's roots: {line}")
            else:
                trusted_der = der_certificates(trust_file.read_text())
                trust_file.unlink()
                for root in GOOGLE_ROOTS:
                    if der_certificates(root.read_text())[0] not in trusted_der:
                        failures.append(f"the trusted roots lack the carried {root.name}")
                if der_certificates((tls / "ca.crt").read_text())[0] not in trusted_der:
                    failures.append("the trusted roots lack the test CA of the system's Root store")
                if der_certificates((tls / "code-signing-only.crt").read_text())[0] in trusted_der:
                    failures.append("the trusted roots hold the CA the Root store allows for code signing only")
                if len(trusted_der) != len(set(trusted_der)):
                    failures.append("the trusted roots hold a root twice")

            plain_tokens = TokenService()
            services.append(plain_tokens)
            store_key = make_key(tmp, "store.json", plain_tokens.url())
            for name, (cert, key), trusted_case in (("test CA", trusted, True), ("unknown CA", untrusted, False),
                                                    ("CA for code signing only", other_purpose, False)):
                store = StoreStandIn(stand_in, cert, key)
                services.append(store)
                code, line = probe(env, program, "store", windows_path(store_key), f"localhost:{store.port}")
                store.close()
                if trusted_case:
                    if code != 0 or line != "store: missing":
                        failures.append(f"store, certificate from the {name}: expected the document to be "
                                        f"missing (a call answered), got: {line}")
                    elif ["BatchGetDocuments", "bearer"] not in store.calls:
                        failures.append(f"store, certificate from the {name}: the stand-in saw {store.calls}, "
                                        "not a call with a bearer token")
                else:
                    expected = f"store: failed: UNAVAILABLE: {NOT_VERIFIED}localhost:{store.port} ("
                    if code == 0 or not line.startswith(expected) or "certificate verify failed" not in line:
                        failures.append(f"store, certificate from the {name}: expected the channel to be "
                                        f"refused as not verified ({expected}...), got: {line}")
                    if store.calls:
                        failures.append(f"store, certificate from the {name}: a refused channel made calls: "
                                        f"{store.calls}")

            for name, (cert, key), trusted_case in (("test CA", trusted, True), ("unknown CA", untrusted, False),
                                                    ("CA for code signing only", other_purpose, False)):
                tokens = TokenService(cert, key)
                services.append(tokens)
                token_key = make_key(tmp, f"token-{len(services)}.json", tokens.url())
                code, line = probe(env, program, "token", windows_path(token_key))
                if trusted_case and (code != 0 or line != "token: ok" or tokens.grants != 1):
                    failures.append(f"token over HTTPS, certificate from the {name}: expected one grant, got "
                                    f"{tokens.grants} and: {line}")
                expected = f"{NOT_VERIFIED}localhost:{tokens.url().split(':')[2].split('/')[0]} (SSL certificate problem: "
                if not trusted_case and (code == 0 or expected not in line or tokens.grants != 0):
                    failures.append(f"token over HTTPS, certificate from the {name}: expected a certificate "
                                    f"refused as not verified ({expected}...) and no grant, got {tokens.grants} "
                                    f"grants and: {line}")

            # The carried roots: a CA only the second probe carries, never in the prefix's stores.
            carried = exe(args.mingw, "tests/wine/wine_tls_probe_carried.exe")
            carried_ca = Path(args.mingw) / "tests" / "wine" / "carried-test-ca"
            carried_cert = (carried_ca / "localhost.crt", carried_ca / "localhost.key")
            require(str(carried_cert[0]), carried_cert[0].exists(), "the Windows build makes it")
            for who, program_used, cert, accepted in (
                    ("the probe carrying the test CA, its CA's certificate", carried, carried_cert, True),
                    ("the probe carrying the test CA, the system's test CA's certificate", carried, trusted, True),
                    ("the probe carrying Google's roots, the carried test CA's certificate", program, carried_cert,
                     False)):
                store = StoreStandIn(stand_in, *cert)
                services.append(store)
                code, line = probe(env, program_used, "store", windows_path(store_key), f"localhost:{store.port}")
                store.close()
                if accepted != (code == 0 and line == "store: missing"):
                    failures.append(f"store, {who}: expected {'a call' if accepted else 'a refusal'}, got: {line}")
                tokens = TokenService(*cert)
                services.append(tokens)
                token_key = make_key(tmp, f"token-{len(services)}.json", tokens.url())
                code, line = probe(env, program_used, "token", windows_path(token_key))
                if accepted != (code == 0 and line == "token: ok" and tokens.grants == 1):
                    failures.append(f"token over HTTPS, {who}: expected {'a grant' if accepted else 'a refusal'}, "
                                    f"got {tokens.grants} grants and: {line}")
                if not accepted and NOT_VERIFIED not in line:
                    failures.append(f"token over HTTPS, {who}: the refusal does not say the connection could not "
                                    f"be verified: {line}")
        finally:
            for s in services:
                s.close()
            wine_stop_all(env)
    for f in failures:
        print(f"wine_tls: FAILED: {f}", file=sys.stderr)
    return 1 if failures else 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--mingw", required=True)
    parser.add_argument("--stand-in", required=True)
    args = parser.parse_args()
    try:
        # A copy of the run's prefix for this test alone (its Root store is the template's).
        with private_prefix(args.prefix) as prefix:
            return run(args, prefix)
    except Missing as e:
        print(f"wine_tls: {e}", file=sys.stderr)
        return 1
    except Exception:
        traceback.print_exc()
        return 1


if __name__ == "__main__":
    sys.exit(main())
