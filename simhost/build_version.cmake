# Writes OUTPUT, the C++ of what simhost --version says, only when that
# changed: VERSION and the commit the sources are, with the commit's own
# date, never the build's, so that a build of one commit stays the same
# bytes. Outside a git checkout: QUOBRELL_COMMIT and QUOBRELL_COMMIT_EPOCH
# (or SOURCE_DATE_EPOCH) from the environment, when given.
# cmake -DSOURCE=DIR -DVERSION=1.00 -DOUTPUT=FILE -P build_version.cmake
set(commit "")
set(epoch "")
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE} rev-parse --show-toplevel
                  OUTPUT_VARIABLE top RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  file(REAL_PATH "${SOURCE}" source_real)
  if(status EQUAL 0)
    file(REAL_PATH "${top}" top_real)
  endif()
  # Only the sources' own checkout, never one they happen to lie in.
  if(status EQUAL 0 AND top_real STREQUAL source_real)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE} log -1 --format=%H:%ct
                    OUTPUT_VARIABLE log RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(status EQUAL 0 AND log MATCHES "^([0-9a-f]+):([0-9]+)$")
      set(commit ${CMAKE_MATCH_1})
      set(epoch ${CMAKE_MATCH_2})
    endif()
  endif()
endif()
if(NOT commit AND DEFINED ENV{QUOBRELL_COMMIT})
  set(commit $ENV{QUOBRELL_COMMIT})
endif()
if(NOT epoch AND DEFINED ENV{QUOBRELL_COMMIT_EPOCH})
  set(epoch $ENV{QUOBRELL_COMMIT_EPOCH})
elseif(NOT epoch AND DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch $ENV{SOURCE_DATE_EPOCH})
endif()

set(text "simhost ${VERSION} (Quobrell)")
if(commit)
  string(APPEND text ", built from commit ${commit}")
else()
  string(APPEND text ", built from sources outside git")
endif()
if(epoch MATCHES "^[0-9]+$")
  # TIMESTAMP takes the time from SOURCE_DATE_EPOCH: the commit's.
  set(ENV{SOURCE_DATE_EPOCH} ${epoch})
  string(TIMESTAMP date "%Y-%m-%d %H:%M:%S UTC" UTC)
  string(APPEND text " of ${date}")
endif()
file(CONFIGURE OUTPUT ${OUTPUT} @ONLY CONTENT [[
// Made by simhost/build_version.cmake at each build.
#include "simhost/version.h"
namespace simhost {
const std::string_view VersionText = "@text@";
}
]])
