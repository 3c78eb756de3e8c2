# Cross build for 64-bit Windows with Debian's MinGW-w64 (posix threads), used
# for the platform layer and its tests, which run under Wine:
#   cmake -S . -B build/mingw -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake \
#         -DSERINDO_PLATFORM_ONLY=ON -DSERINDO_BUILD_BENCHMARKS=OFF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(SERINDO_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${SERINDO_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SERINDO_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${SERINDO_MINGW_PREFIX}-windres)

# Libraries and headers come from the MinGW sysroot only, never from the host;
# programs (code generators) come from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${SERINDO_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Link the C and C++ runtimes and winpthread statically: the executables run
# under Wine without any MinGW DLL beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
