# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (posix thread model).
#
# The posix compilers are named explicitly: the win32 thread model of GCC 12 has no std::mutex,
# which JUCE needs, and the unsuffixed names follow whichever variant was installed last.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(TARVIC_MINGW_TRIPLE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER   ${TARVIC_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TARVIC_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER  ${TARVIC_MINGW_TRIPLE}-windres)

# Libraries and headers come from the MinGW tree only; programs (juceaide, the host's tools)
# from the build machine; package configurations from both, so that Debian's JUCE config is found.
set(CMAKE_FIND_ROOT_PATH /usr/${TARVIC_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

list(APPEND CMAKE_PREFIX_PATH /usr/lib/x86_64-linux-gnu/cmake)
