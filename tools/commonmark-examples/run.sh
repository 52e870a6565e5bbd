#!/usr/bin/env bash
# Rewrites the committed CommonMark and GFM examples under vexo/ui/markdown/parser/testdata.
# Test-only: installs the pinned npm packages; the build and `make test` need none of them.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cd "$here"
npm ci --ignore-scripts --no-audit --no-fund --silent
node generate.mjs
