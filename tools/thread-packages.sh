#!/usr/bin/env bash
# Prints the package folder of each test binary of a native build that links the start of a
# thread (its package's code or its tests can start one): the packages that the ThreadSanitizer
# build must cover. Usage: thread-packages.sh <build>
set -euo pipefail
build=${1:-build/native}
cd "$build"
src=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' CMakeCache.txt)
find . -name '*_test' -type f -perm -u+x | sort | while read -r bin; do
  # Only folders of the source are packages: a copy kept elsewhere for a test of its own
  # (vexo/pdf/beside) is none.
  dir=$(dirname "${bin#./}")
  [ -d "$src/$dir" ] || continue
  # std::thread and std::jthread start through the C++ library; a bare pthread_create also counts.
  # (grep reads to the end: -q would cut nm off, and pipefail count that as no match.)
  if nm -C -u "$bin" | grep -E 'std::thread::_M_start_thread|pthread_create' >/dev/null; then
    echo "$dir"
  fi
done
