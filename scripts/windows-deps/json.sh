# nlohmann/json: headers and its CMake package.
deps=""
build() {
  cmake_install -DJSON_BuildTests=OFF -DJSON_Install=ON
}
