# Cross build for Windows with mingw-w64 (x86_64). Programs built here run under wine64 when
# it is installed (ctest and test discovery use it as the emulator).
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(OSTREL_MINGW_TRIPLE x86_64-w64-mingw32)

include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)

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

# The JSON library is header-only as well; it reaches the cross build the same way.
if(EXISTS /usr/include/nlohmann/json.hpp)
  if(NOT EXISTS ${CMAKE_BINARY_DIR}/cross-include/nlohmann)
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/cross-include)
    file(CREATE_LINK /usr/include/nlohmann ${CMAKE_BINARY_DIR}/cross-include/nlohmann SYMBOLIC)
  endif()
  set(NLOHMANN_JSON_INCLUDE_DIR ${CMAKE_BINARY_DIR}/cross-include CACHE PATH "JSON headers" FORCE)
endif()
