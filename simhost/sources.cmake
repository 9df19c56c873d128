# The simulator's sources, for the program (simhost/program/) and for the
# tests' build of its logic (simhost/CMakeLists.txt).
set(SIMHOST_LOGIC_SOURCES board.cpp console.cpp cp932.cpp files.cpp exception_frame.cpp host.cpp leave_call.cpp option_table.cpp options.cpp trace.cpp)
set(SIMHOST_PROGRAM_SOURCES dll_path.cpp main.cpp plugin.cpp)
# Plain C++ without <windows.h>, built and tested for Linux too
# (simhost/tests/portable/): the file reader, the tables and the digest,
# the report's texts, choices and writers.
set(SIMHOST_PORTABLE_SOURCES
  little_endian.cpp check/pe_file.cpp check/windows_versions.cpp check/ordinals.cpp check/sha256.cpp check/summary.cpp
  check/report_text.cpp check/selection.cpp check/report.cpp check/machine_report.cpp check/file_checks.cpp check/coverage_map.cpp check/coverage_report.cpp)
# The plug-in checker behind --check.
set(SIMHOST_CHECK_SOURCES
  check/check_host.cpp check/check_process.cpp check/check_table.cpp check/child_runtime.cpp
  check/convention_checks.cpp check/entry_redirect.cpp check/entry_stubs.cpp check/guarded.cpp check/harm_checks.cpp
  check/import_patch.cpp check/output_file.cpp check/plugin_threads.cpp check/process_checks.cpp check/protocol.cpp
  check/run_checks.cpp check/session.cpp check/stdcall_thunk.cpp check/tracer.cpp)
# Windows 2000 is the oldest the program runs on: what is newer is not even
# declared.
set(SIMHOST_DEFINITIONS _WIN32_WINNT=0x0500 WINVER=0x0500)

# A text file of the sources, as the string_view `name` (qualified) in the
# generated C++ file `output`: the program carries its tables, no file
# beside it.
function(simhost_embed_text source name output)
  file(READ ${source} text)
  string(FIND "${text}" ")text\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${source} holds the raw string's delimiter")
  endif()
  string(REGEX REPLACE "::[^:]*$" "" space "${name}")
  string(REGEX REPLACE "^.*::" "" symbol "${name}")
  file(CONFIGURE OUTPUT ${output} @ONLY CONTENT [[
// Made by simhost/sources.cmake from @source@: edit that file.
#include <string_view>
namespace @space@ {
extern const std::string_view @symbol@;
const std::string_view @symbol@ = R"text(@text@)text";
}
]])
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
endfunction()

# The help text and the table of options are files, which scripts/demo
# reads without a build; the program carries them as the string_views
# simhost::HelpTemplate and simhost::OptionTableText.
function(simhost_help_text target)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/simhost_help_text.cpp)
  simhost_embed_text(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/help.txt simhost::HelpTemplate ${output})
  set(table ${CMAKE_CURRENT_BINARY_DIR}/simhost_option_table.cpp)
  simhost_embed_text(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/options.tsv simhost::OptionTableText ${table})
  target_sources(${target} PRIVATE ${output} ${table})
endfunction()
