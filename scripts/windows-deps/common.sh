# Shared by every recipe of scripts/windows-deps (sourced by build-one in the
# unpacked source folder). A recipe sets deps="..." (the recipes it links) and
# defines build(), which installs into $PREFIX. $DEP_PREFIXES lists the
# installed folders of all its dependencies, separated by ';'.
# Compilers run under make's job server: never pass -j to make here.
triple=x86_64-w64-mingw32
export CC=$triple-gcc-posix CXX=$triple-g++-posix AR=$triple-ar RANLIB=$triple-ranlib
export RC=$triple-windres WINDRES=$triple-windres STRIP=$triple-strip NM=$triple-nm
# Host tools only, never the host's libraries.
export PKG_CONFIG_LIBDIR="" PKG_CONFIG_PATH=""
for d in ${DEP_PREFIXES//;/ }; do
  PKG_CONFIG_LIBDIR+="${PKG_CONFIG_LIBDIR:+:}$d/lib/pkgconfig:$d/share/pkgconfig"
done
export CPPFLAGS="" LDFLAGS=""
for d in ${DEP_PREFIXES//;/ }; do
  CPPFLAGS+=" -I$d/include"
  LDFLAGS+=" -L$d/lib"
done

# cmake_install [-t TARGET]... [CMAKE ARGS...]: configure, build (all, or only
# the given targets) and install a CMake project, statically, in Release with
# -O2, as Debian builds its packages (CMake's -O3 takes longer to compile).
cmake_install() {
  local targets=()
  while [[ ${1:-} == -t ]]; do
    targets+=("$2")
    shift 2
  done
  cmake -S . -B _build -G "Unix Makefiles" \
    -DCMAKE_TOOLCHAIN_FILE="$SERINDO_ROOT/cmake/toolchain-mingw64.cmake" \
    -DSERINDO_WINDOWS_PREFIX="$DEP_PREFIXES" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_INSTALL_LIBDIR=lib \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF -DCMAKE_CXX_STANDARD=17 \
    "$@"
  if [[ ${#targets[@]} -gt 0 ]]; then
    make -C _build --no-print-directory "${targets[@]}"
  else
    make -C _build --no-print-directory
  fi
  cmake --install _build
}
