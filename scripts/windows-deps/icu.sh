# ICU 72: the common and i18n libraries, static (named libsicu*), with the
# empty stub data library. The program uses UnicodeString, RegexPattern and
# character properties, which ICU compiles into the common library; nothing
# it calls reads the data package. A cross build of ICU needs the host's ICU
# tools: Debian's icu-devtools of the same version serve, and no host build
# of ICU is made.
# Of the i18n library only the regular expression engine is compiled (the
# objects below, which need nothing else from i18n): the program uses nothing
# else from it. Its headers are all installed; code that calls another i18n
# API fails to link, it does not build a program that misbehaves.
deps=""
build() {
  cd source
  mkdir -p _host/config _host/bin _host/lib
  local v
  v=$(sed -n 's/^#define U_ICU_VERSION "\(.*\)"/\1/p' common/unicode/uvernum.h)
  cat >_host/config/icucross.mk <<MK
CROSS_ICU_VERSION=$v
TOOLEXEEXT=
TOOLBINDIR=/usr/bin
TOOLLIBDIR=/usr/lib/x86_64-linux-gnu
INVOKE=
PKGDATA_INVOKE=
MK
  touch _host/config/icucross.inc
  ./configure --host=x86_64-w64-mingw32 --with-cross-build="$PWD/_host" --prefix="$PREFIX" \
    --enable-static --disable-shared --with-data-packaging=archive --disable-tools --disable-tests \
    --disable-samples --disable-extras --disable-icuio --disable-layoutex
  mkdir -p lib bin
  local i18n_objects="regexcmp.o regeximp.o regexst.o regextxt.o rematch.o repattrn.o ucln_in.o"
  for d in stubdata common; do make -C "$d"; done
  make -C i18n OBJECTS="$i18n_objects"
  for d in stubdata common; do make -C "$d" install; done
  make -C i18n OBJECTS="$i18n_objects" install
}
