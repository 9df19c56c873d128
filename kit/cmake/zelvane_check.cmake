# The check step: runs the host simulator's checker on a plug-in and fails
# when it does. CHECKER, when given, is a program that takes simhost's own
# options (Quobrell's scripts/demo); otherwise SIMHOST is run, off Windows
# under 32-bit Wine with no display, so that a message box the plug-in shows
# never waits for a click.
# The checker's own options (--quiet, --strict, --junit FILE, --reply=TEXT, --replies=FILE, ...) come from
# OPTIONS (a list) and then from the environment's ZELVANE_CHECK_OPTIONS,
# split as a shell splits words, so that one run can add its own.
# cmake -DDLL=plugin.dll (-DCHECKER=program | -DSIMHOST=simhost.exe [-DWINE_PREFIX=dir])
#       [-DOPTIONS=--quiet;--strict] -P zelvane_check.cmake
if(CHECKER)
  set(run "${CHECKER}")
elseif(NOT EXISTS "${SIMHOST}")
  message(FATAL_ERROR "no host simulator at ${SIMHOST}: set ZELVANE_SIMHOST to simhost.exe")
elseif(CMAKE_HOST_WIN32)
  set(run "${SIMHOST}")
else()
  set(run ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
          WINEPREFIX=${WINE_PREFIX} WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
          wine "${SIMHOST}")
endif()
if(CMAKE_HOST_WIN32)
  set(nothing NUL)
else()
  set(nothing /dev/null)
endif()
set(options ${OPTIONS})
if(DEFINED ENV{ZELVANE_CHECK_OPTIONS})
  separate_arguments(more UNIX_COMMAND "$ENV{ZELVANE_CHECK_OPTIONS}")
  list(APPEND options ${more})
endif()
execute_process(COMMAND ${run} --check --dll "${DLL}" ${options} INPUT_FILE ${nothing} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "simhost --check: ${DLL} broke the host's rules (exit status ${status})")
endif()
