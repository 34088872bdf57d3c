# Cross build for Windows with mingw-w64 (i686): the 32-bit decoder library, whose exports
# use the standard calling convention. Nothing built here is run (no 32-bit wine).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(OSTREL_MINGW_TRIPLE i686-w64-mingw32)

include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
