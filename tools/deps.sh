#!/usr/bin/env bash
# Installs the Debian packages that the builds and tests need, only when something is missing,
# then checks that every program the set-up promises is on PATH: a machine that lacks one would
# otherwise fail tests minutes later with a bare "not found" (the scenario driver's xwininfo).
# Usage: deps.sh [--bench] [--check]: --bench adds what only the benchmarks use (their peers),
# --check installs nothing and only reports what is missing.
set -euo pipefail
bench=0
check=0
for a in "$@"; do
  case $a in
    --bench) bench=1 ;;
    --check) check=1 ;;
    *) echo "usage: deps.sh [--bench] [--check]" >&2; exit 2 ;;
  esac
done

# Libraries, headers, fonts and data: checked by dpkg alone.
packages=(
  cmake ninja-build ccache g++ make pkg-config git
  libgtest-dev libgmock-dev googletest librapidcheck-dev
  rapidjson-dev libfmt-dev zlib1g-dev libgcrypt20-dev unicode-data libicu-dev
  libre2-dev libpcre2-dev
  libcurl4-openssl-dev libsodium-dev bsdiff
  libclang-rt-19-dev
  mingw-w64-x86-64-dev
  libz-mingw-w64-dev libgcrypt-mingw-w64-dev libgpg-error-mingw-w64-dev
  wine64
  libfreetype-dev fonts-dejavu-core adwaita-icon-theme librsvg2-dev
  libpng-dev libjpeg62-turbo-dev libgif-dev libtiff-dev libwebp-dev
  libcairo2-dev liburiparser-dev libboost-dev libgumbo-dev
  python3-cairo
  libcmark-dev libcmark-gfm-dev libcmark-gfm-extensions-dev
  # the PDF engine's stand-in and its standard fonts; real PDFs that the PDF tests read
  libpoppler-private-dev fonts-urw-base35
  shared-mime-info libtasn1-doc ghostscript-doc texlive-latex-base-doc
  # the annotated-export oracle's CropBox fixture (tools/pdfexport-oracle)
  python3-pikepdf
  fonts-wine locales
  # the quad program's SPIR-V drawn by Vulkan's software driver, lavapipe (vexo/internal/gpu/vulkan)
  libvulkan-dev mesa-vulkan-drivers
  libharfbuzz-dev libfontconfig-dev libfribidi-dev
  fonts-lmodern fonts-texgyre-math fonts-stix
  fonts-noto-core fonts-noto-cjk fonts-noto-color-emoji
)
# The benchmarks and their peers (make bench): kept out of the test command's install, which
# Qt alone (the code editor's peer) made a fifth longer.
bench_packages=(
  libbenchmark-dev libqscintilla2-qt5-dev libmd4c-dev libmd4c-html0-dev libpango1.0-dev
  libimgui-dev libsimdjson-dev libsource-highlight-dev libgraphviz-dev libqpdf-dev
)

# The programs that the builds, the tests, the scenario driver, `make run` and the fuzz and
# bench scripts run, with the package of each. A program a test starts belongs here.
#        program                        package                       who runs it
programs='cmake                          cmake                         the builds
ninja                                    ninja-build                   the builds
ccache                                   ccache                        the builds
g++                                      g++                           the native build
clang++-19                               clang-19                      the sanitized build and the fuzzers
ld.lld                                   lld                           the sanitized build
x86_64-w64-mingw32-g++-posix             g++-mingw-w64-x86-64-posix    the Windows build
glslangValidator                         glslang-tools                 the builds (a lint of the quad program)
python3                                  python3                       the scenario driver, package cycles, oracles
wine                                     wine                          the Windows tests, make run
wineserver                               wine                          the Windows tests
Xvfb                                     xvfb                          the Windows tests, the scenario driver
xvfb-run                                 xvfb                          make run without a display
xdotool                                  xdotool                       the Windows tests, the scenario driver
xwd                                      x11-apps                      the Windows tests, the scenario driver, make run
xwininfo                                 x11-utils                     the scenario driver
xclip                                    xclip                         the Windows clipboard tests, the scenario driver
convert                                  imagemagick                   the scenario driver, the input-method tests
rsvg-convert                             librsvg2-bin                  the icon and pen-art oracles (tools/)
pdftoppm                                 poppler-utils                 the PDF oracles (tools/)
pdfinfo                                  poppler-utils                 the page-printing browser rows (page size; pdftotext for margins)
qpdf                                     qpdf                          the annotated-export scenario row, the PDF oracles (tools/)
mutool                                   mupdf-tools                   the annotated-export scenario row, the PDF oracles (tools/)
gs                                       ghostscript                   the annotated-export oracle (tools/)
pngcheck                                 pngcheck                      the file-icon and preview tests
jq                                       jq                            the clipboard and preferences tests
localedef                                locales                       the Windows locale tests
setarch                                  util-linux                    the Windows tests (no address randomisation)
nm                                       binutils                      tools/thread-packages.sh
dpkg-source                              dpkg-dev                      tools/build-poppler-mingw.sh (apt-get source)
node                                     nodejs                        the updater end-to-end server, the sync store S3 service, the page harness
chromium                                 chromium                      the page harness (tools/page-harness: the bridge script in a real browser)
bzcat                                    bzip2                         the normalization conformance test (vexo/base)
/usr/bin/aws                             awscli                        the sync store interop tests (Debian 2.9)
/usr/bin/s3cmd                           s3cmd                         the sync store interop tests
openssl                                  openssl                       the updater end-to-end certificate
tar                                      tar                           the updater end-to-end release'
bench_programs='rg                       ripgrep                       the find benchmarks
inotifywait                              inotify-tools                 the folder-watch benchmark
msgfmt                                   gettext                       the catalog benchmark
rclone                                   rclone                        the sync upload benchmark
curl                                     curl                          the sync upload benchmark
casync                                   casync                        the chunking benchmark
restic                                   restic                        the chunk reuse benchmark'
if [ $bench -eq 1 ]; then
  packages+=("${bench_packages[@]}")
  programs+=$'\n'$bench_programs
fi

mapfile -t rows < <(awk 'NF { print $1 "\t" $2 }' <<<"$programs")
for row in "${rows[@]}"; do packages+=("${row#*$'\t'}"); done

missing=()
for p in $(printf '%s\n' "${packages[@]}" | sort -u); do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ] && [ $check -eq 0 ]; then
  echo "installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  missing=()
fi

# npm packages that tests start, from their committed lockfiles; again only when the installed
# set is older than its lockfile.
npm_dirs=(tools/s3-oracle tools/page-harness)
root=$(cd "$(dirname "$0")/.." && pwd)
# npm comes with some builds of node (then Debian's npm package would conflict with them): its
# package only when the command is missing.
if ! command -v npm >/dev/null && [ $check -eq 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends npm >/dev/null
fi
for d in "${npm_dirs[@]}"; do
  lock=$root/$d/package-lock.json
  stamp=$root/$d/node_modules/.package-lock.json
  if [[ ! -f $stamp || $lock -nt $stamp ]]; then
    if [ $check -eq 1 ]; then
      echo "deps: the npm packages of $d are not installed" >&2
      missing_npm=1
    elif ! command -v npm >/dev/null; then
      echo "deps: no npm: the tests that need the packages of $d skip" >&2
    elif ! (cd "$root/$d" && npm ci --ignore-scripts --no-audit --no-fund --silent); then
      # A machine that cannot reach the registry (or not through its TLS) still builds and
      # tests: the tests that start these packages skip, saying so.
      echo "deps: npm ci failed in $d: the tests that need its packages skip" >&2
    fi
  fi
done

lost=${missing_npm:-0}
for p in "${missing[@]}"; do
  echo "deps: package $p is not installed" >&2
  lost=1
done
for row in "${rows[@]}"; do
  program=${row%%$'\t'*}
  if ! command -v "$program" >/dev/null; then
    echo "deps: $program is not on PATH (package ${row#*$'\t'})" >&2
    lost=1
  fi
done
exit $lost
