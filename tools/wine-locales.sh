#!/usr/bin/env bash
# Runs a Windows test program under Wine once per host locale (en_US, de_DE, ja_JP), each time
# with VEXO_LOCALE_ROW naming the locale: Wine takes the user's locale from LANG when a process
# starts. The locales are compiled once into a folder of their own (LOCPATH), so the host needs
# none installed. Usage: wine-locales.sh <locale folder> <program> [arguments…]
set -euo pipefail
dir=$1
shift
mkdir -p "$dir"
status=0
for l in en_US de_DE ja_JP; do
  if [ ! -d "$dir/$l.UTF-8" ]; then
    localedef -i "$l" -f UTF-8 "$dir/$l.UTF-8.tmp" && mv "$dir/$l.UTF-8.tmp" "$dir/$l.UTF-8"
  fi
done
for l in en_US de_DE ja_JP; do
  # The prefix's server keeps the locale it started with: each row gets a server of its own.
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  env -u LC_ALL -u LC_MESSAGES -u LC_CTYPE LOCPATH="$dir" LANG="$l.UTF-8" VEXO_LOCALE_ROW="$l" \
    "$(dirname "$0")/wine-run.sh" "$@" || status=1
done
wineserver -k 2>/dev/null || true
exit "$status"
