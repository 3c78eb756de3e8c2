# gRPC 1.51: grpc++ and what it links (grpc, gpr, upb, address_sorting), on the
# other recipes' libraries. The plugins and codegen are not built: the code
# generator is Debian's host grpc_cpp_plugin of the same version
# (protobuf-compiler-grpc). Only grpc++ is built, so the install rules of the
# libraries the program never links (the insecure variants, ALTS, error
# details, plugin support) are dropped from the build files.
#
# The program talks to one host over a TLS channel with per-call tokens: DNS
# resolution, pick_first/round_robin, ssl credentials. The parts of gRPC that
# only serve other setups are left out of the build files, with the plugin
# registry built without them (GRPC_NO_XDS, GRPC_NO_RLS, GRPC_NO_BINDER):
#   - xDS: its client, resolvers, LB policies, credentials, RBAC and server
#     config selector filters, and the upb code of the envoy/xds/udpa protos
#     (and the upbdefs reflection tables only xDS uses);
#   - RLS (the route lookup LB policy and its protos);
#   - the binder transport (Android only).
# Everything else (ALTS and the Google credentials that secure_credentials.cc
# refers to, the other LB policies, channelz) is built as before.
# Built with -O1, not -O2: the program makes a few calls per scan, so the
# speed of this code does not matter, and -O1 compiles faster.
deps="abseil c-ares re2 protobuf openssl"
drop_sources='^  (src/core/ext/xds/'
drop_sources+='|src/core/ext/upbdefs-generated/'
drop_sources+='|src/core/ext/upb-generated/(envoy|udpa|xds/annotations|xds/core|xds/type|google/api/expr'
drop_sources+='|opencensus|src/proto/grpc/lookup)/'
drop_sources+='|src/core/ext/upb-generated/google/api/httpbody\.upb\.c'
drop_sources+='|src/core/ext/filters/client_channel/lb_policy/(xds|rls)/'
drop_sources+='|src/core/ext/filters/client_channel/resolver/(xds|google_c2p)/'
drop_sources+='|src/core/ext/filters/(rbac|server_config_selector)/'
drop_sources+='|src/core/lib/security/credentials/xds/'
drop_sources+='|src/cpp/(client/xds_credentials|server/xds_server_credentials)\.cc'
drop_sources+='|src/core/ext/transport/binder/)'
build() {
  awk '
    /^  install\(TARGETS (grpc_unsecure|grpc\+\+_unsecure|grpc\+\+_alts|grpc\+\+_error_details|grpc_plugin_support) / { skip = 1 }
    !skip { print }
    skip && /^  \)$/ { skip = 0 }
  ' CMakeLists.txt | grep -Ev "$drop_sources" |
    sed 's|\(src/core/plugin_registry/grpc_plugin_registry\)_extra\.cc|\1_noextra.cc|' \
      >CMakeLists.txt.new
  mv CMakeLists.txt.new CMakeLists.txt
  local plugins=()
  for p in CPP CSHARP NODE OBJECTIVE_C PHP PYTHON RUBY; do plugins+=("-DgRPC_BUILD_GRPC_${p}_PLUGIN=OFF"); done
  local defs="-DGRPC_NO_XDS -DGRPC_NO_RLS -DGRPC_NO_BINDER"
  cmake_install -t grpc++ -DgRPC_INSTALL=ON -DgRPC_BUILD_TESTS=OFF -DgRPC_BUILD_CODEGEN=OFF \
    -DgRPC_BUILD_CSHARP_EXT=OFF "${plugins[@]}" -DgRPC_ZLIB_PROVIDER=package -DgRPC_CARES_PROVIDER=package \
    -DgRPC_RE2_PROVIDER=package -DgRPC_SSL_PROVIDER=package -DgRPC_PROTOBUF_PROVIDER=package \
    -DgRPC_PROTOBUF_PACKAGE_TYPE=CONFIG -DgRPC_ABSL_PROVIDER=package -DgRPC_BENCHMARK_PROVIDER=none \
    -DCMAKE_C_FLAGS="$defs" -DCMAKE_CXX_FLAGS="$defs" \
    -DCMAKE_C_FLAGS_RELEASE="-O1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O1 -DNDEBUG"
}
