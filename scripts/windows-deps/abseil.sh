# Abseil, for gRPC and protobuf's users.
# Built with -O1, not -O2: the program makes a few calls per scan, so the
# speed of this code does not matter, and -O1 compiles faster.
deps=""
build() {
  cmake_install -DABSL_PROPAGATE_CXX_STD=ON -DABSL_BUILD_TESTING=OFF -DABSL_ENABLE_INSTALL=ON \
    -DCMAKE_C_FLAGS_RELEASE="-O1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O1 -DNDEBUG"
}
