# {fmt}, for spdlog and the program's log lines.
deps=""
build() {
  cmake_install -DFMT_DOC=OFF -DFMT_TEST=OFF -DFMT_INSTALL=ON
}
