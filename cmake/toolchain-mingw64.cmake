# Cross build for 64-bit Windows with MinGW-w64, posix thread model (its std::thread
# is what the tests use). Everything is linked statically against the MinGW runtime
# so that the DLLs and programs need no runtime DLL beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(RELAY_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${RELAY_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${RELAY_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${RELAY_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${RELAY_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Tests run under wine.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
