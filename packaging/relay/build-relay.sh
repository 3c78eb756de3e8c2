#!/bin/sh
# The build stage of packaging/relay/Dockerfile: serindo-relay from the
# checkout in $1 (the pinned npm packages of tools/firestore bring Google's
# .proto files), built without the window, the tools or the tests, into $2.
set -eu
src=$1
out=$2
cd "$src/tools/firestore"
npm ci --no-audit --no-fund
cmake -S "$src" -B /tmp/relay-build -DCMAKE_BUILD_TYPE=Release -DSERINDO_RELAY_ONLY=ON
cmake --build /tmp/relay-build -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target serindo-relay
mkdir -p "$out"
cp /tmp/relay-build/serindo-relay "$out/serindo-relay"
strip "$out/serindo-relay"
rm -rf /tmp/relay-build "$src/tools/firestore/node_modules"
