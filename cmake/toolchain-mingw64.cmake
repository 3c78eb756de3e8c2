# Cross build for 64-bit Windows with Debian's MinGW-w64 (posix threads).
#   The whole program, against the static libraries of scripts/windows-prefix
#   (scripts/build-windows does this):
#     cmake -S . -B build/mingw -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake \
#           -DSERINDO_WINDOWS_PREFIX="$(scripts/windows-prefix)"
#   The platform layer and its tests only, which need no prefix:
#     cmake -S . -B build/mingw -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake \
#           -DSERINDO_PLATFORM_ONLY=ON -DSERINDO_BUILD_BENCHMARKS=OFF
# The libraries of the prefix are built with this file too.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(SERINDO_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${SERINDO_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SERINDO_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${SERINDO_MINGW_PREFIX}-windres)

# SERINDO_WINDOWS_PREFIX: a list of folders holding static Windows libraries,
# searched before the MinGW sysroot. Try-compile projects see it too.
set(SERINDO_WINDOWS_PREFIX "${SERINDO_WINDOWS_PREFIX}" CACHE STRING "Folders of the static Windows libraries")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SERINDO_WINDOWS_PREFIX)

# Libraries and headers come from those folders and the MinGW sysroot only,
# never from the host; programs (code generators) come from the host.
set(CMAKE_FIND_ROOT_PATH ${SERINDO_WINDOWS_PREFIX} /usr/${SERINDO_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static libraries only: FindZLIB would otherwise pick the sysroot's import
# library libz.dll.a, and FindOpenSSL libcrypto without its Winsock libraries.
set(OPENSSL_USE_STATIC_LIBS ON)
set(ZLIB_USE_STATIC_LIBS ON)

# Link the C and C++ runtimes and winpthread statically: the executables run
# under Wine without any MinGW DLL beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
