# OpenSSL 3: libcrypto and libssl only (no programs, tests, modules or docs).
deps=""
build() {
  ./Configure mingw64 no-shared no-module no-tests --prefix="$PREFIX" --libdir=lib
  # build_libs alone: building the programs as well races in this version.
  make build_libs
  make install_dev
}
