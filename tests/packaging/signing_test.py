#!/usr/bin/python3
"""Release signing of the Windows program (cmake/SerindoSignExe.cmake) and the
package's refusal to go unsigned (cmake/SerindoSignPackage.cmake through CPack).

Everything is made here for the run: a throwaway self-signed code-signing
certificate (openssl; its key in a temporary folder), a time-stamping stand-in
on loopback (openssl ts), a PKCS#11 token holding the key (SoftHSM), and, unless
--exe names one, a small Windows program built with MinGW-w64 to sign.

    signing_test.py [--exe build/mingw/serindo-ocr.exe] [--only file-key]

--only file-key signs, verifies and tampers with the given program alone (the
Wine run does that with the real program); the other cases are the same for
any program.
"""

import argparse
import http.server
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import zipfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
SIGN_MODULE = ROOT / "cmake" / "SerindoSignExe.cmake"
DEFAULT_TSA = "timestamp.digicert.com"
SOFTHSM_MODULES = ["/usr/lib/softhsm/libsofthsm2.so", "/usr/lib/x86_64-linux-gnu/softhsm/libsofthsm2.so"]
PIN = "246810"


class Failure(Exception):
    pass


def check(cond, what):
    if not cond:
        raise Failure(what)


def run(args, env=None, cwd=None):
    r = subprocess.run([str(a) for a in args], env=env, cwd=cwd, capture_output=True, text=True, timeout=120)
    r.said = r.stdout + r.stderr
    return r


def need(tool, package):
    if not shutil.which(tool):
        raise Failure(f"{tool} is missing (Debian package {package}; scripts/setup installs it)")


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
    """An RFC 3161 service on loopback: each query answered by openssl ts -reply.
    It also serves as an HTTP proxy, so that a request for another service's
    address (the default one) reaches it too; it records each request's target."""
    asked = []
    lock = threading.Lock()

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_POST(self):
            query = self.rfile.read(int(self.headers.get("Content-Length", 0)))
            with lock:
                (d / "query.tsq").write_bytes(query)
                r = subprocess.run(["openssl", "ts", "-reply", "-config", d / "tsa.cnf", "-queryfile",
                                    d / "query.tsq", "-out", d / "reply.tsr"], capture_output=True, timeout=60)
                if r.returncode != 0:
                    self.send_error(500, r.stderr.decode(errors="replace")[:200])
                    return
                reply = (d / "reply.tsr").read_bytes()
            asked.append((self.path, self.headers.get("Content-Type")))
            self.send_response(200)
            self.send_header("Content-Type", "application/timestamp-reply")
            self.send_header("Content-Length", str(len(reply)))
            self.end_headers()
            self.wfile.write(reply)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, f"http://127.0.0.1:{server.server_address[1]}/", asked


def make_token(d):
    """A SoftHSM token in d holding the signing key and its certificate (id 01, label "signer")."""
    module = next((m for m in SOFTHSM_MODULES if Path(m).exists()), None)
    check(module, "SoftHSM's PKCS#11 module is missing (Debian package softhsm2; scripts/setup installs it)")
    need("softhsm2-util", "softhsm2")
    (d / "tokens").mkdir()
    (d / "softhsm2.conf").write_text(f"directories.tokendir = {d}/tokens\nobjectstore.backend = file\nlog.level = ERROR\n")
    env = dict(os.environ, SOFTHSM2_CONF=str(d / "softhsm2.conf"))
    r = run(["softhsm2-util", "--init-token", "--free", "--label", "serindo", "--pin", PIN, "--so-pin", "13579135"], env=env)
    check(r.returncode == 0, f"softhsm2-util --init-token: {r.said}")
    openssl("pkcs8", "-topk8", "-nocrypt", "-in", "sign.key", "-out", "sign.p8", cwd=d)
    r = run(["softhsm2-util", "--import", d / "sign.p8", "--token", "serindo", "--label", "signer", "--id", "01",
             "--pin", PIN], env=env)
    check(r.returncode == 0, f"softhsm2-util --import: {r.said}")
    (d / "sign.p8").unlink()
    # The certificate on the token too, as a token issued with one holds it.
    need("pkcs11-tool", "opensc")
    openssl("x509", "-in", "sign.pem", "-outform", "DER", "-out", "sign.der", cwd=d)
    r = run(["pkcs11-tool", "--module", module, "--login", "--pin", PIN, "--token-label", "serindo", "--write-object",
             d / "sign.der", "--type", "cert", "--id", "01", "--label", "signer"], env=env)
    check(r.returncode == 0, f"pkcs11-tool --write-object: {r.said}")
    (d / "pin").write_text(PIN + "\n")
    return module, env["SOFTHSM2_CONF"]


def make_program(d):
    need("x86_64-w64-mingw32-gcc", "gcc-mingw-w64-x86-64")
    (d / "program.c").write_text("int main(void) { return 0; }\n")
    r = run(["x86_64-w64-mingw32-gcc", "-O1", "-o", d / "program.exe", d / "program.c"])
    check(r.returncode == 0, f"the small Windows program: {r.said}")
    return d / "program.exe"


def sign(exe, env, unsigned=False):
    args = ["cmake", f"-DSERINDO_SIGN_EXE={exe}"]
    if unsigned:
        args.append("-DSERINDO_PACKAGE_UNSIGNED=ON")
    return run(args + ["-P", SIGN_MODULE], env=env)


def verify(exe, d):
    return run(["osslsigncode", "verify", "-CAfile", d / "sign.pem", "-TSA-CAfile", d / "tsa.pem", "-in", exe])


def check_verified(exe, d, timestamped, what):
    v = verify(exe, d)
    check(v.returncode == 0 and "Signature verification: ok" in v.stdout, f"{what}: verify: {v.said}")
    check("Text description: 오딘세린도-OCR" in v.stdout, f"{what}: the program's name in the signature")
    # (osslsigncode's wording differs between versions: the stand-in's certificate named in a
    # verification that passed is what they print.)
    has_stamp = "CN=serindo-ocr test time-stamping" in v.stdout and "Timestamp is not available" not in v.stdout
    check(has_stamp == timestamped, f"{what}: timestamped {has_stamp}, expected {timestamped}: {v.stdout}")


def file_key_cases(exe, d, base, url, asked):
    key_lines = [l for l in (d / "sign.key").read_text().splitlines() if l and not l.startswith("-----")]
    original = exe.read_bytes()
    env = dict(base, SERINDO_SIGN_CERT=str(d / "sign.pem"), SERINDO_SIGN_KEY=str(d / "sign.key"),
               SERINDO_SIGN_TIMESTAMP_URL=url)
    r = sign(exe, env)
    check(r.returncode == 0, f"signing failed: {r.said}")
    check(f"is signed with {d / 'sign.pem'}, timestamped by {url}" in r.said, f"what it said: {r.said!r}")
    check(not any(l in r.said for l in key_lines), "key material in the output")
    check(asked == [("/", "application/timestamp-query")], f"time-stamping queries: {asked}")
    check(not [p for p in d.iterdir() if p.name.startswith(exe.name + ".")], "files left beside it")
    check_verified(exe, d, True, "a key file")

    # One byte of the program changed after signing: the signature no longer holds.
    data = bytearray(exe.read_bytes())
    data[len(original) // 2] ^= 0xFF
    tampered = d / "tampered.exe"
    tampered.write_bytes(bytes(data))
    check(verify(tampered, d).returncode != 0, "a changed file still verifies")


def other_cases(program, d, base, url, asked):
    key_lines = [l for l in (d / "sign.key").read_text().splitlines() if l and not l.startswith("-----")]
    cert, key = str(d / "sign.pem"), str(d / "sign.key")
    # Refusals: each leaves the program as it was and says why.
    refusals = [
        ("no certificate, unsigned not asked for", {}, False, "SERINDO_PACKAGE_UNSIGNED"),
        ("a certificate without its key", {"SERINDO_SIGN_CERT": cert}, True, "go together"),
        ("the wrong key", {"SERINDO_SIGN_CERT": cert, "SERINDO_SIGN_KEY": str(d / "tsa.key"),
                           "SERINDO_SIGN_TIMESTAMP": "OFF"}, True, "failed"),
        ("a file that is not there", {"SERINDO_SIGN_CERT": cert, "SERINDO_SIGN_KEY": str(d / "gone.key")}, True,
         "cannot read"),
        ("a token's URI without its module", {"SERINDO_SIGN_CERT": cert, "SERINDO_SIGN_KEY": "pkcs11:object=signer"},
         True, "SERINDO_SIGN_PKCS11_MODULE"),
    ]
    for what, settings, unsigned, said in refusals:
        exe = d / "refused.exe"
        shutil.copy(program, exe)
        r = sign(exe, dict(base, **settings), unsigned)
        check(r.returncode != 0, f"{what}: not refused: {r.said}")
        check(said in r.said, f"{what}: what it said: {r.said!r}")
        check(exe.read_bytes() == program.read_bytes(), f"{what}: the file changed")
        check(not any(l in r.said for l in key_lines), f"{what}: key material in the output")

    # Unsigned as asked for: said, and the file as it was.
    exe = d / "unsigned.exe"
    shutil.copy(program, exe)
    r = sign(exe, base, unsigned=True)
    check(r.returncode == 0 and "is not signed" in r.said, f"unsigned as asked: {r.said!r}")
    check(exe.read_bytes() == program.read_bytes(), "the file changed without a certificate")

    # Timestamps are on by default: with no URL the default service is asked
    # (reached here through the stand-in as its proxy); off only when turned off.
    exe = d / "default-stamp.exe"
    shutil.copy(program, exe)
    asked.clear()
    r = sign(exe, dict(base, SERINDO_SIGN_CERT=cert, SERINDO_SIGN_KEY=key, http_proxy=url))
    check(r.returncode == 0, f"the default timestamp: {r.said}")
    check(len(asked) == 1 and DEFAULT_TSA in asked[0][0], f"the default service was not asked: {asked}")
    check_verified(exe, d, True, "the default timestamp")
    exe = d / "no-stamp.exe"
    shutil.copy(program, exe)
    asked.clear()
    r = sign(exe, dict(base, SERINDO_SIGN_CERT=cert, SERINDO_SIGN_KEY=key, SERINDO_SIGN_TIMESTAMP="OFF",
                       http_proxy=url))
    check(r.returncode == 0 and "not timestamped" in r.said and not asked, f"timestamps off: {r.said} {asked}")
    check_verified(exe, d, False, "timestamps off")

    # The key on a PKCS#11 token, by its id and by its URI (the PIN in a URI is never shown).
    module, conf = make_token(d)
    token = dict(base, SOFTHSM2_CONF=conf, SERINDO_SIGN_CERT=cert, SERINDO_SIGN_PKCS11_MODULE=module,
                 SERINDO_SIGN_TIMESTAMP_URL=url)
    for what, settings in [
        ("the token's key by id, the PIN in a file", {"SERINDO_SIGN_KEY": "01", "SERINDO_SIGN_KEY_PASSWORD_FILE": str(d / "pin")}),
        ("the token's key by URI with its PIN", {"SERINDO_SIGN_KEY": f"pkcs11:token=serindo;object=signer;type=private;pin-value={PIN}"}),
        ("the token's key and certificate", {"SERINDO_SIGN_CERT": "pkcs11:token=serindo;object=signer;type=cert",
                                             "SERINDO_SIGN_KEY": "pkcs11:token=serindo;object=signer;type=private",
                                             "SERINDO_SIGN_KEY_PASSWORD_FILE": str(d / "pin")}),
    ]:
        exe = d / "token.exe"
        shutil.copy(program, exe)
        r = sign(exe, dict(token, **settings))
        check(r.returncode == 0 and "PKCS#11 token" in r.said, f"{what}: {r.said}")
        check(PIN not in r.said, f"{what}: the PIN in the output: {r.said!r}")
        check_verified(exe, d, True, what)
    exe = d / "token-wrong-pin.exe"
    shutil.copy(program, exe)
    (d / "wrong-pin").write_text("999999\n")
    r = sign(exe, dict(token, SERINDO_SIGN_KEY="01", SERINDO_SIGN_KEY_PASSWORD_FILE=str(d / "wrong-pin")))
    check(r.returncode != 0 and exe.read_bytes() == program.read_bytes(), f"a wrong PIN: {r.said}")

    package_cases(program, d, base, cert, key, url)


def package_cases(program, d, base, cert, key, url):
    """The package through CPack: refused unsigned in a release configuration unless
    the build says so; signed when a certificate is given."""
    project = d / "project"
    project.mkdir()
    (project / "CMakeLists.txt").write_text(f"""cmake_minimum_required(VERSION 3.25)
project(signing_package NONE)
list(APPEND CMAKE_MODULE_PATH {ROOT / "cmake"})
include(SerindoWindowsApp)
install(PROGRAMS {program} DESTINATION . RENAME serindo-ocr.exe)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME signing-package)
set(CPACK_PACKAGE_DIRECTORY ${{CMAKE_BINARY_DIR}}/package)
serindo_windows_package_signing()
include(CPack)
""")
    cases = [
        ("a release package without a certificate", "Release", "OFF", {}, False, "SERINDO_PACKAGE_UNSIGNED"),
        ("a release package unsigned as asked", "Release", "ON", {}, "unsigned", "is not signed"),
        ("a Debug package without a certificate", "Debug", "OFF", {}, "unsigned", "is not signed"),
        ("a release package with a certificate", "Release", "OFF",
         {"SERINDO_SIGN_CERT": cert, "SERINDO_SIGN_KEY": key, "SERINDO_SIGN_TIMESTAMP_URL": url}, "signed", "is signed"),
    ]
    for what, config, unsigned, settings, outcome, said in cases:
        build = d / f"build-{config}-{unsigned}-{len(settings)}"
        r = run(["cmake", "-S", project, "-B", build, f"-DCMAKE_BUILD_TYPE={config}",
                 f"-DSERINDO_PACKAGE_UNSIGNED={unsigned}"], env=base)
        check(r.returncode == 0, f"{what}: configure: {r.said}")
        r = run(["cpack", "--config", build / "CPackConfig.cmake"], env=dict(base, **settings), cwd=build)
        zips = list((build / "package").glob("*.zip")) if (build / "package").is_dir() else []
        check(said in r.said, f"{what}: what cpack said: {r.said}")
        if not outcome:
            check(r.returncode != 0 and not zips, f"{what}: packaged anyway: {r.said}")
            continue
        check(r.returncode == 0 and len(zips) == 1, f"{what}: no package: {r.said}")
        with zipfile.ZipFile(zips[0]) as z:
            packed = z.read("signing-package/serindo-ocr.exe")
        if outcome == "unsigned":
            check(packed == program.read_bytes(), f"{what}: the packed program changed")
        else:
            (d / "packed.exe").write_bytes(packed)
            check_verified(d / "packed.exe", d, True, what)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--exe")
    ap.add_argument("--only", choices=["file-key"])
    args = ap.parse_args()
    d = Path(tempfile.mkdtemp(prefix="serindo-signing-"))
    server = None
    try:
        need("osslsigncode", "osslsigncode")
        need("openssl", "openssl")
        if args.exe:
            program = Path(args.exe)
            check(program.exists(), f"no {program} (tests/wine/build-mingw builds it)")
        else:
            program = make_program(d)
        make_certificates(d)
        base = {k: v for k, v in os.environ.items()
                if not k.startswith("SERINDO_SIGN_") and k.lower() not in ("http_proxy", "https_proxy", "all_proxy")}
        server, url, asked = start_time_stamping(d)
        copy = d / "serindo-ocr.exe"
        shutil.copy(program, copy)
        file_key_cases(copy, d, base, url, asked)
        if args.only != "file-key":
            other_cases(program, d, base, url, asked)
    except Failure as e:
        print(f"FAIL: {e}")
        return 1
    finally:
        if server:
            server.shutdown()
        shutil.rmtree(d, ignore_errors=True)
    print("signing: signed, timestamped and verified" +
          ("" if args.only else "; with a token's key; refused without a certificate unless asked; the package likewise"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
