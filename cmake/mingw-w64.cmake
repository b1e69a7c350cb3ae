# Cross-builds Pausewell for 64-bit Windows with MinGW-w64 (the POSIX thread model, which the
# C++ standard library's threads need).
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
#         -DPAUSEWELL_WXMSW_DIR=<the folder scripts/build-wxmsw prints>
#
# The built programs run through scripts/wine-run, so that CTest starts them under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PAUSEWELL_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${PAUSEWELL_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PAUSEWELL_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${PAUSEWELL_MINGW_TRIPLET}-windres)

# The wxMSW build, also passed on to CMake's test compilations.
set(PAUSEWELL_WXMSW_DIR "" CACHE PATH "Installation folder of wxWidgets built for Windows")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PAUSEWELL_WXMSW_DIR)
if(PAUSEWELL_WXMSW_DIR)
  set(wxWidgets_CONFIG_EXECUTABLE ${PAUSEWELL_WXMSW_DIR}/bin/wx-config CACHE FILEPATH
    "wx-config of the wxMSW build")
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${PAUSEWELL_MINGW_TRIPLET} ${PAUSEWELL_WXMSW_DIR})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)
