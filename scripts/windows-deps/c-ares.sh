# c-ares, for gRPC's name resolution. Debian's CVE-2023-31130 patch uses
# INADDRSZ, which only the Unix headers define: it is 4 (bytes of an IPv4
# address).
# Built with -O1, not -O2: the program makes a few calls per scan, so the
# speed of this code does not matter, and -O1 compiles faster.
deps=""
build() {
  cmake_install -DCARES_STATIC=ON -DCARES_SHARED=OFF -DCARES_BUILD_TOOLS=OFF -DCARES_BUILD_TESTS=OFF \
    -DCMAKE_C_FLAGS="-DINADDRSZ=4" -DCMAKE_C_FLAGS_RELEASE="-O1 -DNDEBUG"
}
