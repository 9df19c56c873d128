#!/usr/bin/env bash
# Builds a file again from a copy of the sources in another folder and
# compares it with the given one: the same sources must give the same bytes.
# Usage: check_reproducible.sh SOURCE_DIR BUILT_FILE [TARGET]
# (TARGET builds BUILT_FILE in the build folder; the DLL's by default.)
set -euo pipefail
source_dir=$1
built=$2
target=${3:-quobrell_dll}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A blank in the path too, which every script and build step must bear.
copy="$work/another folder"
mkdir "$copy"
tar -C "$source_dir" --exclude=./build --exclude=./dist --exclude=./.git -cf - . | tar -C "$copy" -xf -
# The copy is no git checkout: what simhost --version says of the commit
# comes from the original's, as for any build outside git.
if log=$(git -C "$source_dir" log -1 --format=%H:%ct 2>/dev/null); then
  export QUOBRELL_COMMIT=${log%%:*} QUOBRELL_COMMIT_EPOCH=${log##*:}
fi

cmake --preset windows -S "$copy" >/dev/null
cmake --build "$copy/build/windows" --target "$target" --parallel 4 >/dev/null
rebuilt=$copy/build/windows/$(basename "$built")

want=$(sha256sum <"$built" | cut -d' ' -f1)
got=$(sha256sum <"$rebuilt" | cut -d' ' -f1)
if [[ $want != "$got" ]]; then
  echo "a build in another folder differs: $got, expected $want"
  cmp -l "$built" "$rebuilt" | head -20
  exit 1
fi
echo "same bytes from another folder: sha256 $want"
