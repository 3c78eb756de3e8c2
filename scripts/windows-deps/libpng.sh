# libpng, on the MinGW sysroot's zlib (Debian's libz-mingw-w64-dev).
deps=""
build() {
  cmake_install -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DPNG_HARDWARE_OPTIMIZATIONS=ON
}
