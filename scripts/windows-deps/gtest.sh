# GoogleTest and GoogleMock, for the cross-built tests.
deps=""
build() {
  cmake_install -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
}
