# zelvane_add_plugin(<name> <source>...): a Zelvane plug-in, <name>.dll,
# built as Quobrell.dll is, with MinGW-w64's GCC: the eight exports
# undecorated with the host's ordinals (zelvane_plugin.def), base
# relocations, no thread-local storage, the 386 instruction set, no C
# runtime; its entry point and memory functions are the kit's (runtime/).
# It links kernel32 and user32 and no other library.
#
# zelvane_add_check(<name>): a target `check` that runs the host simulator's
# checker (simhost --check) on the DLL; off Windows, under Wine.
include_guard(GLOBAL)

set(ZELVANE_KIT_DIR ${CMAKE_CURRENT_LIST_DIR}/..)

include(${CMAKE_CURRENT_LIST_DIR}/zelvane_options.cmake)

function(zelvane_add_plugin name)
  if(NOT CMAKE_C_COMPILER_ID STREQUAL "GNU" OR NOT WIN32)
    message(FATAL_ERROR "zelvane_add_plugin: needs MinGW-w64's GCC for 32-bit Windows; "
                        "for Visual C++, see the kit's readme")
  endif()
  if(NOT CMAKE_SIZEOF_VOID_P EQUAL 4)
    message(FATAL_ERROR "zelvane_add_plugin: the host is a 32-bit program: use the i686 compiler")
  endif()
  add_library(${name}_memory OBJECT ${ZELVANE_KIT_DIR}/runtime/memory_functions.c)
  target_compile_options(${name}_memory PRIVATE ${ZELVANE_COMPILE_OPTIONS} ${ZELVANE_MEMORY_COMPILE_OPTIONS})
  add_library(${name} SHARED ${ARGN} ${ZELVANE_KIT_DIR}/runtime/dll_entry.c ${ZELVANE_KIT_DIR}/zelvane_plugin.def)
  target_include_directories(${name} PRIVATE ${ZELVANE_KIT_DIR})
  target_compile_options(${name} PRIVATE ${ZELVANE_COMPILE_OPTIONS})
  target_link_options(${name} PRIVATE ${ZELVANE_LINK_OPTIONS})
  target_link_libraries(${name} PRIVATE ${name}_memory kernel32 user32)
  set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name})
endfunction()

# The checker: simhost.exe from the kit, or ZELVANE_SIMHOST. Off Windows it
# runs under Wine in a prefix of the build folder, or ZELVANE_WINE_PREFIX.
# ZELVANE_CHECKER, a program taking simhost's options, stands in for both.
set(ZELVANE_SIMHOST ${ZELVANE_KIT_DIR}/simhost.exe CACHE FILEPATH "The host simulator, simhost.exe")
set(ZELVANE_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine CACHE PATH "Off Windows: the Wine prefix for the checker")
set(ZELVANE_CHECKER "" CACHE FILEPATH "A program taking simhost's options, in place of simhost.exe")
# More of the checker's options, such as replies of the plug-in's own:
# --reply=TEXT;--replies=FILE;--seed=N.
set(ZELVANE_CHECK_OPTIONS "" CACHE STRING "More options for simhost --check, a ;-list")

function(zelvane_add_check name)
  add_custom_target(check
    COMMAND ${CMAKE_COMMAND} -DDLL=$<TARGET_FILE:${name}> -DCHECKER=${ZELVANE_CHECKER}
            "-DOPTIONS=${ZELVANE_CHECK_OPTIONS}" -DSIMHOST=${ZELVANE_SIMHOST} -DWINE_PREFIX=${ZELVANE_WINE_PREFIX} -P ${ZELVANE_KIT_DIR}/cmake/zelvane_check.cmake
    DEPENDS ${name}
    COMMENT "simhost --check on ${name}.dll"
    VERBATIM)
endfunction()
