# gRPC 1.51: grpc++ and what it links (grpc, gpr, upb, address_sorting), on the
# other recipes' libraries. The plugins and codegen are not built: the code
# generator is Debian's host grpc_cpp_plugin of the same version
# (protobuf-compiler-grpc). Only grpc++ is built, so the install rules of the
# libraries the program never links (the insecure variants, ALTS, error
# details, plugin support) are dropped from the build files.
deps="abseil c-ares re2 protobuf openssl"
build() {
  awk '
    /^  install\(TARGETS (grpc_unsecure|grpc\+\+_unsecure|grpc\+\+_alts|grpc\+\+_error_details|grpc_plugin_support) / { skip = 1 }
    !skip { print }
    skip && /^  \)$/ { skip = 0 }
  ' CMakeLists.txt >CMakeLists.txt.new
  mv CMakeLists.txt.new CMakeLists.txt
  local plugins=()
  for p in CPP CSHARP NODE OBJECTIVE_C PHP PYTHON RUBY; do plugins+=("-DgRPC_BUILD_GRPC_${p}_PLUGIN=OFF"); done
  cmake_install -t grpc++ -DgRPC_INSTALL=ON -DgRPC_BUILD_TESTS=OFF -DgRPC_BUILD_CODEGEN=OFF \
    -DgRPC_BUILD_CSHARP_EXT=OFF "${plugins[@]}" -DgRPC_ZLIB_PROVIDER=package -DgRPC_CARES_PROVIDER=package \
    -DgRPC_RE2_PROVIDER=package -DgRPC_SSL_PROVIDER=package -DgRPC_PROTOBUF_PROVIDER=package \
    -DgRPC_PROTOBUF_PACKAGE_TYPE=CONFIG -DgRPC_ABSL_PROVIDER=package -DgRPC_BENCHMARK_PROVIDER=none
}
