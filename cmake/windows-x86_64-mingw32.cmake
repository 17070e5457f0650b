# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 compilers (POSIX
# threads, so std::thread and std::mutex work as on Linux).
#
# Libraries are looked up only in MinGW's own folder and in the toolchain
# prefix that scripts/windows-toolchain builds: LT_WINDOWS_PREFIX from the
# environment or the cache, else ~/.cache/lingotak-windows/prefix. The prefix
# is read from the environment as well so that try_compile projects, which
# see only this file, find the same libraries.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(LT_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${LT_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LT_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${LT_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${LT_MINGW_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${LT_MINGW_TRIPLE}-ranlib CACHE FILEPATH "")

if(NOT LT_WINDOWS_PREFIX)
    if(DEFINED ENV{LT_WINDOWS_PREFIX} AND NOT "$ENV{LT_WINDOWS_PREFIX}" STREQUAL "")
        set(LT_WINDOWS_PREFIX "$ENV{LT_WINDOWS_PREFIX}")
    else()
        set(LT_WINDOWS_PREFIX "$ENV{HOME}/.cache/lingotak-windows/prefix")
    endif()
endif()
set(ENV{LT_WINDOWS_PREFIX} "${LT_WINDOWS_PREFIX}")

set(CMAKE_FIND_ROOT_PATH "${LT_WINDOWS_PREFIX}" /usr/${LT_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config answers for the prefix only, never with the build machine's .pc files.
set(ENV{PKG_CONFIG_LIBDIR} "${LT_WINDOWS_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
