# Abseil, for gRPC and protobuf's users.
deps=""
build() {
  cmake_install -DABSL_PROPAGATE_CXX_STD=ON -DABSL_BUILD_TESTING=OFF -DABSL_ENABLE_INSTALL=ON
}
