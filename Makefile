# The two set-up commands: `make test` and `make run`. Both install what is missing first.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 15
export CCACHE_DIR ?= $(HOME)/.cache/vellumor-ccache
export WINEDEBUG := -all
export WINEPREFIX := $(CURDIR)/build/windows/wineprefix

.PHONY: test run deps native windows asan fuzz fuzz-build bench clean

deps:
	@tools/deps.sh

native: deps
	cmake --preset native >/dev/null
	cmake --build --preset native -j $(JOBS)

windows: deps
	cmake --preset windows >/dev/null
	cmake --build --preset windows -j $(JOBS)

asan: deps
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS) --target vexo_base_test

# The packages that share work between threads, under ThreadSanitizer.
.PHONY: tsan
tsan: deps
	cmake --preset tsan >/dev/null
	cmake --build --preset tsan -j $(JOBS) --target vexo_internal_raster_test vexo_internal_text_test vexo_loop_test vexo_app_test \
	  vexo_window_test vexo_menu_test vexo_dialog_test vexo_locale_test vexo_modules_test
	ctest --preset tsan -j $(JOBS) -R '^vexo/(internal/raster|internal/text|loop|app|window|menu|dialog|locale|modules)/'

fuzz-build: deps
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)

fuzz: fuzz-build
	tools/run-fuzzers.sh build/fuzz $(FUZZ_SECONDS)

bench: deps
	cmake --preset bench >/dev/null
	cmake --build --preset bench -j $(JOBS)
	tools/run-benchmarks.sh build/bench

test: native windows asan fuzz-build
	tools/check-package-cycles.py
	tools/run-fuzzers.sh build/fuzz $(FUZZ_SECONDS)
	tools/fetch-icons.sh
	tools/run-tests.sh $(JOBS) native asan:'^vexo/base/' windows

run: windows
	@tools/run-windows.sh build/windows

clean:
	rm -rf build
