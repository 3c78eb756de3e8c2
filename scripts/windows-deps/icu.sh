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
# Of the common library, the objects nothing in the Windows build links are
# not compiled either: the converters, bidi and shaping, IDNA/StringPrep,
# locale matching and display names, the C iterators and case mapping, the
# unified cache, plug-ins and the other leftovers below. A program that needs
# one of them fails to link: take its name off the list.
common_unused="
  bytestriebuilder bytestrieiterator caniter cstr cwchar dtintrv filterednormalizer2 icudataver icuplug
  localematcher localeprioritylist locdistance locdspnm loclikelysubtags lsr messagepattern normlzr pluralmap
  propsvec punycode resbund_cnv restrace sharedobject simpleformatter static_unicode_sets ubidi ubidiln
  ubiditransform ubidiwrt ubrk ucasemap ucasemap_titlecase_brkiter ucat ucnv ucnv2022 ucnv_bld ucnv_cb ucnv_cnv
  ucnv_ct ucnv_err ucnv_ext ucnv_io ucnv_lmb ucnv_set ucnv_u16 ucnv_u32 ucnv_u7 ucnv_u8 ucnvbocu ucnvdisp
  ucnvhz ucnvisci ucnvlat1 ucnvmbcs ucnvscsu ucnvsel ucurr uidna uinit uiter ulist unifiedcache unistr_cnv
  unistr_props unorm unormcmp ures_cnv usc_impl uscript uset uset_props ushape usprep ustr_cnv ustr_wcs
  util_props utrie utrie2_builder uts46"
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
  local common_objects="" src
  for src in $(cat common/sources.txt); do
    [[ " ${common_unused//$'\n'/ } " == *" ${src%.cpp} "* ]] || common_objects+="${src%.cpp}.o "
  done
  make -C stubdata
  make -C common OBJECTS="$common_objects"
  make -C i18n OBJECTS="$i18n_objects"
  make -C stubdata install
  make -C common OBJECTS="$common_objects" install
  make -C i18n OBJECTS="$i18n_objects" install
}
