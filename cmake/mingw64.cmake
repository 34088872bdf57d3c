# Cross build for Windows with mingw-w64 (x86_64). Programs built here run under wine64 when
# it is installed (ctest and test discovery use it as the emulator).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(OSTREL_MINGW_TRIPLE x86_64-w64-mingw32)

# The posix thread model gives std::thread and std::mutex.
find_program(CMAKE_C_COMPILER NAMES ${OSTREL_MINGW_TRIPLE}-gcc-posix ${OSTREL_MINGW_TRIPLE}-gcc)
find_program(CMAKE_CXX_COMPILER NAMES ${OSTREL_MINGW_TRIPLE}-g++-posix ${OSTREL_MINGW_TRIPLE}-g++)
find_program(CMAKE_RC_COMPILER NAMES ${OSTREL_MINGW_TRIPLE}-windres)
find_program(OSTREL_MINGW_OBJDUMP NAMES ${OSTREL_MINGW_TRIPLE}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${OSTREL_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The compiler's own runtime is linked statically, so the programs and veltra.dll need no
# further DLL beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# One wine prefix per build folder, made once (scripts/test runs wineboot on it first).
find_program(OSTREL_WINE NAMES wine64 wine)
if(OSTREL_WINE)
  set(OSTREL_WINE_PREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      env WINEPREFIX=${OSTREL_WINE_PREFIX} WINEDEBUG=-all ${OSTREL_WINE})
endif()

# CLI11 is header-only: the distribution's headers serve the cross build too, through a
# folder that holds nothing else of the build machine's headers.
if(EXISTS /usr/include/CLI/CLI.hpp)
  if(NOT EXISTS ${CMAKE_BINARY_DIR}/cross-include/CLI)
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/cross-include)
    file(CREATE_LINK /usr/include/CLI ${CMAKE_BINARY_DIR}/cross-include/CLI SYMBOLIC)
  endif()
  set(CLI11_INCLUDE_DIR ${CMAKE_BINARY_DIR}/cross-include CACHE PATH "CLI11 headers" FORCE)
endif()
