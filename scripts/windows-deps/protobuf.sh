# protobuf 3.21: the runtime libraries only. The code generator is Debian's
# host protoc of the same version (protobuf-compiler).
# Built with -O1, not -O2: the program makes a few calls per scan, so the
# speed of this code does not matter, and -O1 compiles faster.
deps=""
build() {
  cmake_install -Dprotobuf_BUILD_TESTS=OFF -Dprotobuf_BUILD_PROTOC_BINARIES=OFF -Dprotobuf_BUILD_LIBPROTOC=OFF \
    -Dprotobuf_BUILD_EXAMPLES=OFF -Dprotobuf_WITH_ZLIB=OFF -Dprotobuf_BUILD_SHARED_LIBS=OFF -Dprotobuf_INSTALL=ON \
    -DCMAKE_C_FLAGS_RELEASE="-O1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O1 -DNDEBUG"
}
