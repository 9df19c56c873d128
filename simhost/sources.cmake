# The simulator's sources, for the program (simhost/program/) and for the
# tests' build of its logic (simhost/CMakeLists.txt).
set(SIMHOST_LOGIC_SOURCES board.cpp console.cpp cp932.cpp files.cpp exception_frame.cpp host.cpp host_rules.cpp leave_call.cpp numbers.cpp option_table.cpp options.cpp trace.cpp)
set(SIMHOST_PROGRAM_SOURCES crash_place.cpp dll_path.cpp main.cpp plugin.cpp serve/server.cpp serve/connection.cpp serve/console.cpp
  serve/runner.cpp serve/chat_board.cpp)
# The checker (check/, its layers in check/LAYERS.md), by folder. Its
# portable folders are plain C++ without <windows.h>, built and tested for
# Linux too (simhost/tests/portable/): the words, the file's facts and the
# report, with little_endian.cpp below them and the rules on the file alone.
set(SIMHOST_CHECK_WORDS_SOURCES check/words/report_text.cpp)
set(SIMHOST_CHECK_FILE_SOURCES check/file/pe_file.cpp check/file/windows_versions.cpp check/file/ordinals.cpp
  check/file/sha256.cpp check/file/coverage_map.cpp)
set(SIMHOST_CHECK_REPORT_SOURCES check/report/summary.cpp check/report/selection.cpp check/report/report.cpp check/report/faults.cpp
  check/report/fitting_mends.cpp
  check/report/machine_report.cpp check/report/coverage_report.cpp)
set(SIMHOST_CHECK_FILE_RULES_SOURCES check/rules/file_checks.cpp)
# What the harness's runs answer with, portable too: the reply set, the
# seeded sequences and their table model, the fill pattern.
set(SIMHOST_CHECK_HARNESS_PORTABLE_SOURCES check/harness/replies.cpp check/harness/sequences.cpp
  check/harness/pattern.cpp)
# The server's telnet, line editor, charsets and live board (serve/), plain
# C++ too; its Windows edge is serve/server.cpp and the rooms it shares
# serve/rooms.h with, among the program's.
set(SIMHOST_SERVE_SOURCES serve/telnet.cpp serve/charset.cpp serve/line_editor.cpp serve/live_board.cpp)
set(SIMHOST_PORTABLE_SOURCES little_endian.cpp messages.cpp ${SIMHOST_CHECK_WORDS_SOURCES} ${SIMHOST_CHECK_FILE_SOURCES}
  ${SIMHOST_CHECK_REPORT_SOURCES} ${SIMHOST_CHECK_FILE_RULES_SOURCES} ${SIMHOST_SERVE_SOURCES}
  ${SIMHOST_CHECK_HARNESS_PORTABLE_SOURCES})
# Windows only: the harness that runs a plug-in in processes of the
# checker's own, the rules that call it, and the top that runs them all.
set(SIMHOST_CHECK_HARNESS_SOURCES
  check/harness/check_host.cpp check/harness/check_process.cpp check/harness/checked_file.cpp
  check/harness/child_runtime.cpp check/harness/child_verdict.cpp check/harness/process_pool.cpp
  check/harness/entry_redirect.cpp check/harness/entry_stubs.cpp check/harness/guarded.cpp
  check/harness/import_patch.cpp check/harness/output_file.cpp check/harness/own_replies.cpp
  check/harness/plugin_threads.cpp check/harness/protocol.cpp check/harness/session.cpp check/harness/stack_use.cpp
  check/harness/stdcall_thunk.cpp check/harness/tracer.cpp)
set(SIMHOST_CHECK_RULES_SOURCES check/rules/check_table.cpp check/rules/convention_checks.cpp check/rules/verdicts.cpp
  check/rules/process_checks.cpp check/rules/sequence_check.cpp check/rules/harm_checks.cpp)
set(SIMHOST_CHECK_SOURCES ${SIMHOST_CHECK_HARNESS_SOURCES} ${SIMHOST_CHECK_RULES_SOURCES} check/run_checks.cpp)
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

# The help text (English and Japanese) and the table of options are files,
# which scripts/demo reads without a build; the program carries them as the
# string_views simhost::HelpTemplate, HelpTemplateJapanese and OptionTableText.
function(simhost_help_text target)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/simhost_help_text.cpp)
  simhost_embed_text(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/help.txt simhost::HelpTemplate ${output})
  set(japanese ${CMAKE_CURRENT_BINARY_DIR}/simhost_help_text_ja.cpp)
  simhost_embed_text(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/help-ja.txt simhost::HelpTemplateJapanese ${japanese})
  set(table ${CMAKE_CURRENT_BINARY_DIR}/simhost_option_table.cpp)
  simhost_embed_text(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/options.tsv simhost::OptionTableText ${table})
  target_sources(${target} PRIVATE ${output} ${japanese} ${table})
endfunction()
