# RE2, for gRPC. The dfsg tarball has no generated tables: they are made with
# its own scripts from Debian's Unicode data (unicode-data), as Debian does.
deps=""
build() {
  CC=cc CXX=c++ make REBUILD_TABLES=1 re2/perl_groups.cc re2/unicode_casefold.cc re2/unicode_groups.cc
  cmake_install -DRE2_BUILD_TESTING=OFF
}
