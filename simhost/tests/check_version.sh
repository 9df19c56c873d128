#!/usr/bin/env bash
# simhost --version: one line, the project's version and the commit the
# program was built from with that commit's own date, both as git has them
# (never the build's time, so that a commit's builds stay the same bytes);
# exit status 0, in every mode that takes it.
# Usage: check_version.sh WINE_RUN PREFIX SIMHOST SOURCE_DIR VERSION
set -uo pipefail
wine_run=$1 prefix=$2 simhost=$3 source=$4 version=$5

# shellcheck source=tests/problems.sh
source "$source/tests/problems.sh"

if log=$(git -C "$source" log -1 --format=%H:%ct 2>/dev/null); then
  date=$(date -u -d "@${log##*:}" '+%Y-%m-%d %H:%M:%S UTC')
  expected="simhost $version (Quobrell), built from commit ${log%%:*} of $date"
else
  expected="simhost $version (Quobrell), built from sources outside git*"
fi
for options in "--version" "--version --check" "--check --version --quiet"; do
  # shellcheck disable=SC2086 # the options, words
  got=$("$wine_run" "$prefix" "$simhost" $options </dev/null 2>&1)
  status=$?
  # shellcheck disable=SC2053 # outside git the line ends as the environment says
  [[ $status == 0 && $got == $expected ]] ||
    problem "simhost $options: exit status $status, '$got', expected '$expected'"
done
((problems == 0)) && echo "$expected"
