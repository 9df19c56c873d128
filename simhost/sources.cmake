# The simulator's sources, for the program (simhost/program/) and for the
# tests' build of its logic (simhost/CMakeLists.txt).
set(SIMHOST_LOGIC_SOURCES board.cpp console.cpp cp932.cpp files.cpp exception_frame.cpp host.cpp leave_call.cpp options.cpp trace.cpp)
set(SIMHOST_PROGRAM_SOURCES main.cpp plugin.cpp)
# The plug-in checker behind --check.
set(SIMHOST_CHECK_SOURCES
  check/check_host.cpp check/guarded.cpp check/import_patch.cpp check/pe_file.cpp
  check/process_checks.cpp check/run_checks.cpp check/session.cpp check/stdcall_thunk.cpp)
# Windows 2000 is the oldest the program runs on: what is newer is not even
# declared.
set(SIMHOST_DEFINITIONS _WIN32_WINNT=0x0500 WINVER=0x0500)
# The help text is one file, which scripts/demo --help shows without a
# build: each configure makes it a header for options.cpp.
function(simhost_help_text target)
  set(help ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/help.txt)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${help})
  file(READ ${help} SIMHOST_HELP)
  file(CONFIGURE OUTPUT simhost_help/help_text.h
       CONTENT "// Made from simhost/help.txt by the configure.\n#pragma once\nnamespace simhost {\ninline constexpr const char* HelpTemplate = R\"help(@SIMHOST_HELP@)help\";\n}\n"
       @ONLY)
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/simhost_help)
endfunction()
