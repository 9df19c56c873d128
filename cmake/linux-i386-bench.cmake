# The same 32-bit Linux build as linux-i386.cmake, without the sanitizers:
# timings and instruction counts are for code as it would ship.
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)

set(CMAKE_C_FLAGS_INIT "-m32")
set(CMAKE_CXX_FLAGS_INIT "-m32")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
# Where Debian keeps the i386 packages' libraries and CMake files.
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
