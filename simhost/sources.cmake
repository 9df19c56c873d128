# The simulator's sources, for the program (simhost/program/) and for the
# tests' build of its logic (simhost/CMakeLists.txt).
set(SIMHOST_LOGIC_SOURCES board.cpp console.cpp cp932.cpp files.cpp exception_frame.cpp host.cpp leave_call.cpp options.cpp trace.cpp)
set(SIMHOST_PROGRAM_SOURCES main.cpp plugin.cpp)
# The plug-in checker behind --check.
set(SIMHOST_CHECK_SOURCES
  check/check_host.cpp check/check_process.cpp check/check_table.cpp check/child_runtime.cpp check/convention_checks.cpp
  check/file_checks.cpp check/guarded.cpp check/import_patch.cpp check/pe_file.cpp check/process_checks.cpp
  check/protocol.cpp check/run_checks.cpp check/session.cpp check/stdcall_thunk.cpp)
# Windows 2000 is the oldest the program runs on: what is newer is not even
# declared.
set(SIMHOST_DEFINITIONS _WIN32_WINNT=0x0500 WINVER=0x0500)
