# OpenCV 4.6: core and imgproc, all the program uses (it reads and writes PNG
# through libpng). Debian's tarball has no 3rdparty/ folder, and nothing that
# would download (IPP, ITT, ADE) is enabled.
# The kernels are built once, for the SSE3 baseline: no extra copies of them
# for SSE4.1/4.2, AVX, AVX2 and AVX-512 chosen at run time.
# Of core and imgproc only the sources of the objects the Windows build links
# (the program and its cross-built tests: colour conversion, template
# matching, min/max, Mat) are compiled; the others are removed before CMake
# collects the module sources. Code that calls a function from a removed
# source fails to link: add that source's name here.
keep_core="alloc arithm array channels check convert convert_scale copy count_non_zero datafile datastructs dxt
  filesystem glob kmeans lapack logger logtagconfigparser logtagmanager mathfuncs mathfuncs_core matmul matrix
  matrix_c matrix_decomp matrix_expressions matrix_iterator matrix_operations matrix_sparse matrix_transform
  matrix_wrap mean merge minmax norm out parallel pca persistence persistence_base64_encoding persistence_json
  persistence_types persistence_xml persistence_yml rand softfloat stat sum system tables trace umatrix"
keep_imgproc="bilateral_filter box_filter color color_hsv color_lab color_rgb color_yuv demosaicing filter
  median_blur smooth sumpixels tables templmatch thresh"
deps=""
build() {
  local module keep f base
  for module in core imgproc; do
    keep=keep_$module
    keep=" ${!keep//$'\n'/ } "
    while IFS= read -r -d '' f; do
      base=$(basename "$f")
      base=${base%%.*}
      [[ $keep == *" $base "* ]] || rm "$f"
    done < <(find "modules/$module/src" -name '*.cpp' -print0)
  done
  local off=()
  for f in PNG JPEG TIFF WEBP OPENJPEG JASPER OPENEXR IPP ITT LAPACK EIGEN OPENCL DIRECTX DSHOW MSMF FFMPEG \
    GSTREAMER PROTOBUF QUIRC ADE VTK GTK WIN32UI 1394 OPENMP CAROTENE FLATBUFFERS; do
    off+=("-DWITH_$f=OFF")
  done
  cmake_install -DBUILD_LIST=core,imgproc -DCPU_BASELINE=SSE3 -DCPU_DISPATCH= "${off[@]}" -DBUILD_ZLIB=OFF \
    -DBUILD_TESTS=OFF -DBUILD_PERF_TESTS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_opencv_apps=OFF -DBUILD_DOCS=OFF \
    -DBUILD_JAVA=OFF -DBUILD_opencv_python3=OFF \
    -DCV_TRACE=OFF -DOPENCV_GENERATE_PKGCONFIG=OFF -DINSTALL_CREATE_DISTRIB=OFF -DOpenCV_INSTALL_BINARIES_PREFIX= \
    -DOPENCV_LIB_INSTALL_PATH=lib -DOPENCV_3P_LIB_INSTALL_PATH=lib/opencv4/3rdparty \
    -DOPENCV_CONFIG_INSTALL_PATH=lib/cmake/opencv4 -DOPENCV_INCLUDE_INSTALL_PATH=include/opencv4 \
    -DOPENCV_BIN_INSTALL_PATH=bin -DOPENCV_OTHER_INSTALL_PATH=share/opencv4 \
    -DOPENCV_LICENSES_INSTALL_PATH=share/licenses/opencv4
}
