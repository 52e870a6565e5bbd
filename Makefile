# The two set-up commands: `make test` and `make run`. Both install what is missing first.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
FUZZ_RUNS ?= 2000
export CCACHE_DIR ?= $(HOME)/.cache/vellumor-ccache
export WINEDEBUG := -all
export WINEPREFIX := $(CURDIR)/build/windows/wineprefix

.PHONY: test run deps native windows asan fuzz fuzz-build bench clean layout-oracle

deps:
	@tools/deps.sh

native: deps native-build

windows: deps windows-build

# Every native package and its tests under AddressSanitizer and UBSan, in the clang build that
# also holds the fuzzers; the test command runs the tests of ASAN_PACKAGES there.
asan: deps
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

# Every package whose code or tests can start a thread, under ThreadSanitizer; the first report
# ends the test with a failure. The list comes from the native build: the packages whose test
# binary links the start of a thread (tools/thread-packages.sh). The crash tests fork a child that
# starts threads of its own while the parent has some: allowed (die_after_fork=0), as the child
# only saves and is killed.
.PHONY: tsan
tsan: deps native-build
	cmake --preset tsan >/dev/null
	@tools/thread-packages.sh build/native >build/tsan/thread-packages.txt
	@echo "tsan: $$(paste -sd' ' build/tsan/thread-packages.txt)"
	cmake --build --preset tsan -j $(JOBS) --target $$(sed 's|$$|/all|' build/tsan/thread-packages.txt)
	TSAN_OPTIONS="halt_on_error=1 die_after_fork=0" ctest --preset tsan -j $(JOBS) \
	  -R "^($$(paste -sd'|' build/tsan/thread-packages.txt))/"

fuzz-build: deps
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS) --target fuzzers

# Open-ended fuzzing; what it finds, once fixed, goes into the target's seed folder.
fuzz: fuzz-build
	tools/run-fuzzers.sh fuzz build/asan $(FUZZ_SECONDS) $(JOBS)

bench:
	@tools/deps.sh --bench
	cmake --preset bench >/dev/null
	cmake --build --preset bench -j $(JOBS)
	@(cd tools/piece-tree-peer && npm ci --ignore-scripts --no-audit --no-fund --silent) || \
	  echo "bench: no npm; the rope's piece-tree peer is skipped"
	@(cd tools/freehand-peer && npm ci --ignore-scripts --no-audit --no-fund --silent) || \
	  echo "bench: no npm; the ink outline's perfect-freehand peer is skipped"
	@python3 tools/diff-oracle/make-expectations.py --fetch build/typescript || \
	  echo "bench: no npm; the line diff's typescript pairs are skipped"
	tools/run-benchmarks.sh build/bench

# Each phase's time goes to build/test-times.tsv and is printed at the end, with the slowest
# translation units (tools/test-times.sh).
TIMED := tools/timed.sh
space := $(subst ,, )
# The packages whose tests also run under AddressSanitizer and UBSan in the test command: every
# reader of outside input (canvas files, clipboard data and its formats, settings, Markdown, HTML,
# RTF, regular expressions, pictures and SVG, fonts and text, language tags, messages and locale
# data, formulas, diagrams, PDF files). Their libraries are built there for the fuzzers anyway;
# their tests added 100 s to a cold two-core run and a minute of tests. `make asan` runs them all.
ASAN_PACKAGES := vexo/base vexo/transfer vexo/internal/langtag vexo/i18n vexo/internal/texmath vexo/internal/mermaid vexo/internal/uia vexo/window \
  internal/doc internal/prefs internal/pdffile vexo/ui/markdown/parser vexo/internal/html vexo/ui/richtext \
  vexo/internal/regex vexo/internal/image vexo/internal/svg vexo/internal/text
test:
	@rm -f build/test-times.tsv
	@$(TIMED) install tools/deps.sh
	@$(TIMED) package-cycles tools/check-package-cycles.py
	@$(TIMED) build-native $(MAKE) --no-print-directory native-build
	@$(TIMED) build-pdf-standin $(MAKE) --no-print-directory pdf-standin
	@$(TIMED) build-windows $(MAKE) --no-print-directory windows-build
	@$(TIMED) build-sanitized $(MAKE) --no-print-directory sanitized-build
	@$(TIMED) fetch-icons tools/fetch-icons.sh
	@$(TIMED) fuzz $(MAKE) --no-print-directory fuzz-run
	@$(TIMED) tests tools/run-tests.sh $(JOBS) native asan:'^($(subst $(space),|,$(ASAN_PACKAGES)))/' windows; \
	  status=$$?; \
	  tools/test-times.sh; cat build/test-total.txt 2>/dev/null; exit $$status

.PHONY: native-build sanitized-build windows-build fuzz-run pdf-standin
native-build:
	cmake --preset native >/dev/null
	cmake --build --preset native -j $(JOBS)
# The sanitized tests of the test command and the fuzzers, from one set of objects.
sanitized-build:
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS) --target $(addsuffix /all,$(ASAN_PACKAGES)) fuzzers
# The Windows build's PDF stand-in, cross-built from Debian's sources once per machine and
# source versions, outside the tree (the windows preset's configure finds it there, or builds it).
pdf-standin:
	@tools/build-poppler-mingw.sh $(JOBS) >/dev/null
windows-build:
	cmake --preset windows -DVEXO_PDF_STANDIN=ON -DVEXO_UPDATE_TEST_FEED=ON -DVEXO_PRECOMPILED_SHADERS=ON >/dev/null
	cmake --build --preset windows -j $(JOBS)
# The test command's fuzzing: the committed seeds, then a fixed number of runs from a fixed seed,
# so that a commit always gets the same verdict.
fuzz-run:
	tools/run-fuzzers.sh check build/asan $(FUZZ_RUNS) $(JOBS)

run: windows
	@tools/run-windows.sh build/windows

# Rewrites the flex expectations of vexo/ui from a headless browser and yoga-layout; installs
# what it needs (test-only: the build does not).
layout-oracle:
	tools/layout-oracle/run.sh

clean:
	rm -rf build
