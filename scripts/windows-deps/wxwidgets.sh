# wxWidgets 3.2 for MSW: the base and core libraries the program uses, no other
# wx library. Debian's tarball drops the bundled image and XML libraries, so
# the handlers and features built on them are off; zlib is the sysroot's.
deps=""
build() {
  local off=()
  for f in LIBPNG LIBJPEG LIBTIFF EXPAT LIBLZMA REGEX XML XRC HTML WEBVIEW STC RICHTEXT AUI RIBBON PROPGRID \
    WXHTML_HELP MEDIACTRL OPENGL GLCANVAS DEBUGREPORT WEBREQUEST SVG NANOSVG ARTPROVIDER_TANGO; do
    off+=("-DwxUSE_$f=OFF")
  done
  cmake_install -DwxBUILD_SHARED=OFF -DwxBUILD_MONOLITHIC=OFF -DwxBUILD_SAMPLES=OFF -DwxBUILD_TESTS=OFF \
    -DwxBUILD_DEMOS=OFF -DwxBUILD_BENCHMARKS=OFF -DwxBUILD_INSTALL=ON -DwxUSE_ZLIB=sys "${off[@]}"
}
