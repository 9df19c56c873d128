# Included by a plug-in's CMakeLists.txt before project(), once it knows
# where the kit is (ZELVANE_KIT): off Windows, MinGW-w64's cross compiler
# unless a toolchain is given, and a Release build unless another is asked.
include_guard(GLOBAL)
if(NOT CMAKE_TOOLCHAIN_FILE AND NOT CMAKE_HOST_WIN32)
  set(CMAKE_TOOLCHAIN_FILE ${CMAKE_CURRENT_LIST_DIR}/mingw-i686.cmake)
endif()
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE Release)
endif()
