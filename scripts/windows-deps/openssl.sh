# OpenSSL 3: libcrypto and libssl only (no programs, tests, modules or docs).
# The program speaks TLS 1.2/1.3 to Google and the local test servers (gRPC
# with its own ECDHE AES-GCM suites, curl with OpenSSL's defaults) and signs
# RS256. Left out: the engines and the legacy provider (nothing loads them),
# DTLS/SCTP/SRTP, SRP, certificate transparency, OCSP, CMS, time stamps,
# CMP/CRMF, binary-field curves, and ciphers and digests no TLS suite the
# program offers uses (Camellia, ARIA, SM2/3/4, IDEA, Blowfish, CAST, RC2,
# RC4, SEED, Whirlpool, MDC2, RIPEMD-160). DES and MD4 stay (curl's NTLM).
deps=""
build() {
  local no=()
  for f in engine legacy dtls sctp srtp srp ct ocsp cms ts cmp ec2m camellia aria sm2 sm3 sm4 idea bf cast rc2 \
    rc4 seed whirlpool mdc2 rmd160; do
    no+=("no-$f")
  done
  ./Configure mingw64 no-shared no-module no-tests "${no[@]}" --prefix="$PREFIX" --libdir=lib
  # build_libs alone: building the programs as well races in this version.
  make build_libs
  make install_dev
}
