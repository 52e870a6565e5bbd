#!/usr/bin/env bash
# Rewrites vexo/ui/testdata/flex_expectations.txt and grid_expectations.txt. Test-only: installs
# the Debian chromium and the pinned npm packages it needs; the build and `make test` need none
# of them.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
if ! command -v chromium >/dev/null 2>&1; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y chromium
fi
cd "$here"
npm ci --ignore-scripts --no-audit --no-fund --silent
CHROMIUM="$(command -v chromium)" node generate.mjs
CHROMIUM="$(command -v chromium)" node grid.mjs
