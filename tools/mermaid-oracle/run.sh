#!/usr/bin/env bash
# Rewrites vexo/internal/mermaid/testdata/oracle.json from mermaid itself (in Debian's chromium,
# through puppeteer), dagre and Graphviz dot. Test-only: the build and `make test` need none of it.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cd "$here"
if ! command -v chromium >/dev/null || ! command -v dot >/dev/null; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq chromium graphviz
fi
# The browser is Debian's: puppeteer downloads none.
PUPPETEER_SKIP_DOWNLOAD=1 npm ci --ignore-scripts --no-audit --no-fund --silent
node generate.mjs
