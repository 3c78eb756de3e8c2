# OpenCV 4.6: core and imgproc, all the program uses (it reads and writes PNG
# through libpng). Debian's tarball has no 3rdparty/ folder, and nothing that
# would download (IPP, ITT, ADE) is enabled.
deps=""
build() {
  local off=()
  for f in PNG JPEG TIFF WEBP OPENJPEG JASPER OPENEXR IPP ITT LAPACK EIGEN OPENCL DIRECTX DSHOW MSMF FFMPEG \
    GSTREAMER PROTOBUF QUIRC ADE VTK GTK WIN32UI 1394 OPENMP CAROTENE FLATBUFFERS; do
    off+=("-DWITH_$f=OFF")
  done
  cmake_install -DBUILD_LIST=core,imgproc "${off[@]}" -DBUILD_ZLIB=OFF -DBUILD_TESTS=OFF -DBUILD_PERF_TESTS=OFF \
    -DBUILD_EXAMPLES=OFF -DBUILD_opencv_apps=OFF -DBUILD_DOCS=OFF -DBUILD_JAVA=OFF -DBUILD_opencv_python3=OFF \
    -DCV_TRACE=OFF -DOPENCV_GENERATE_PKGCONFIG=OFF -DINSTALL_CREATE_DISTRIB=OFF -DOpenCV_INSTALL_BINARIES_PREFIX= \
    -DOPENCV_LIB_INSTALL_PATH=lib -DOPENCV_3P_LIB_INSTALL_PATH=lib/opencv4/3rdparty \
    -DOPENCV_CONFIG_INSTALL_PATH=lib/cmake/opencv4 -DOPENCV_INCLUDE_INSTALL_PATH=include/opencv4 \
    -DOPENCV_BIN_INSTALL_PATH=bin -DOPENCV_OTHER_INSTALL_PATH=share/opencv4 \
    -DOPENCV_LICENSES_INSTALL_PATH=share/licenses/opencv4
}
