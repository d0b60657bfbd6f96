# Cross-compiling for Windows with the mingw-w64 toolchain (the posix threads
# flavour: the C++ runtime's threads, mutexes and once flags need it). Included
# by the per-flavour files, which set CMAKE_SYSTEM_PROCESSOR first.
set(CMAKE_SYSTEM_NAME Windows)
set(XR_MINGW_PREFIX ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32)
set(CMAKE_C_COMPILER ${XR_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${XR_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${XR_MINGW_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${XR_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# The C and C++ runtimes and the threads library are linked in, so the
# programs run on a bare system (and under the compatibility layer) without
# any DLL of the toolchain beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# The runtime's thread-safe time conversions (localtime_r, gmtime_r) under
# their usual names.
set(CMAKE_CXX_FLAGS_INIT "-D_POSIX_THREAD_SAFE_FUNCTIONS=200112L")
