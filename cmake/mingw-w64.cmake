# Cross-builds for 64-bit Windows 10 and later with Debian's mingw-w64 (posix
# threads: std::thread and std::stop_token need them). SITE_ASSESSMENT_WINDOWS_PREFIX
# lists the folders holding the static libcurl, expat, GoogleTest,
# nlohmann-json and Qt built for Windows (scripts/build-windows.sh makes them).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(SITE_ASSESSMENT_WINDOWS_PREFIX "$ENV{SITE_ASSESSMENT_WINDOWS_PREFIX}" CACHE STRING
  "Where the Windows builds of the dependencies are installed (a list)")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SITE_ASSESSMENT_WINDOWS_PREFIX)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${SITE_ASSESSMENT_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Windows 10 APIs; every dependency is a static library; the programs carry
# the C++ and thread runtimes, so the exe runs alone.
set(CMAKE_C_FLAGS_INIT "-D_WIN32_WINNT=0x0A00 -DWINVER=0x0A00")
set(CMAKE_CXX_FLAGS_INIT "-D_WIN32_WINNT=0x0A00 -DWINVER=0x0A00 -DCURL_STATICLIB -DXML_STATIC")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Tests run under Wine.
find_program(SITE_ASSESSMENT_WINE NAMES wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(SITE_ASSESSMENT_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${SITE_ASSESSMENT_WINE})
endif()
