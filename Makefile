# The two commands of the README:
#   make run   installs what is missing, builds, starts the reference store on loopback
#              with a seeded catalogue and opens the window
#   make test  installs what is missing, builds, and runs every test
# Everything else here is a step of those two.

SHELL := /bin/bash
JOBS ?= $(shell nproc)

.PHONY: run test package package-demo test-packages deps build-dev build-test build-asan lint format test-unit test-asan test-ui test-e2e bench bench-server fuzz clean windows windows-deps build-windows test-windows test-windows-journeys test-windows-update

run: deps build-dev
	scripts/run-dev.sh

# The steps of `make test`, in order, each timed: scripts/timed-steps.sh prints each step's wall
# time as it ends and a table of them at the end (also in build/test-times.txt).
# The unit tests build and run once, under the sanitizers (test-asan), on SQLite and on
# PostgreSQL; the test tree builds the programs and what the journeys need (see
# cmake/TestTrees.cmake).
# The two long builds that need no window, the asan tree and the Windows cross-build, run
# beside lint and the journeys (background-%), which leave the processor idle as they wait on
# windows and time-outs; their tests start once they are done (waited-%). The Windows build,
# the shorter, is waited for first, so that the asan build goes on beside the Windows journeys.
TEST_STEPS := deps build-test background-build-windows background-build-asan lint test-ui \
  test-e2e waited-build-windows test-windows test-windows-journeys test-packages \
  waited-build-asan test-asan

test:
	MAKE="$(MAKE)" scripts/timed-steps.sh $(TEST_STEPS)

deps:
	scripts/install-deps.sh

# $(call debian_packages,BUILD_DIR,OUTPUT_DIR): both executables of BUILD_DIR checked by
# hardening-check, then the Debian packages of the program and of the store written into
# OUTPUT_DIR (their paths printed) and checked by lintian: errors fail the target, and so do
# its hardening tags, which are only informational.
LINTIAN_HARDENING_TAGS := hardening-no-bindnow,hardening-no-fortify-functions,hardening-no-relro,hardening-no-pie
define debian_packages
	scripts/check-hardening.sh $(1)/bin/brambledock $(1)/bin/brambledock-store
	app=$$(packaging/build-deb.sh brambledock $(1) $(2)) && \
	store=$$(packaging/build-deb.sh brambledock-store $(1) $(2)) && \
	echo "$$app" && echo "$$store" && \
	lintian --fail-on error "$$app" "$$store" && \
	lintian --fail-on info --tags $(LINTIAN_HARDENING_TAGS) "$$app" "$$store"
endef

# The Debian packages of the program and of the store, from the release build. The release
# build is for one store: its address and its two public keys are given as make variables
# (or -D options of a first `cmake --preset release`), and kept in the tree's cache; without
# them configuring stops and names them:
#   make package BRAMBLEDOCK_STORE_URL=https://store.example.org \
#     BRAMBLEDOCK_UPDATE_PUBKEY=$(base64 -w0 release.pub) BRAMBLEDOCK_GAMES_PUBKEY=$(base64 -w0 games.pub)
# `make package-demo` makes the same packages against make run's loopback store, with
# keys/release.pub and the development games key, in build/demo-packages.
RELEASE_SETTINGS := BRAMBLEDOCK_STORE_URL BRAMBLEDOCK_UPDATE_PUBKEY BRAMBLEDOCK_GAMES_PUBKEY
release_settings_options = $(foreach setting,$(RELEASE_SETTINGS),$(if $($(setting)),'-D$(setting)=$($(setting))'))

# $(call release_packages,PRESET,CONFIGURE_OPTIONS,OUTPUT_DIR)
define release_packages
	cmake --preset $(1) $(2) >/dev/null
	cmake --build --preset $(1) -j $(JOBS) --target brambledock brambledock-store
	$(call debian_packages,build/$(1),$(3))
endef

package: deps
	$(call release_packages,release,$(release_settings_options),build/packages)

package-demo: deps
	$(call release_packages,release-demo,,build/demo-packages)

build-dev:
	cmake --preset dev >/dev/null
	cmake --build --preset dev -j $(JOBS) --target brambledock brambledock-store demo-game

# The test tree without its unit-test executables, which the asan tree builds.
build-test:
	cmake --preset test >/dev/null
	cmake --build --preset test -j $(JOBS) --target all_but_unit_tests

# The asan tree without the window half (a unity build but for the tests).
build-asan:
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS) --target all_but_gui

# clang-format in check mode on every C++ file, clang-tidy on the test build's compile database;
# Biome on the interface and the journeys, TypeScript on the journeys' JSDoc types.
lint: build-test
	scripts/lint-ui.sh
	JOBS=$(JOBS) scripts/lint.sh

# Rewrites every C++ file as clang-format lays it out, and the interface and the journeys as
# Biome does (with its safe fixes).
format:
	scripts/lint.sh --fix
	scripts/lint-ui.sh --fix

# The unit tests without the sanitizers, in the test tree (not part of `make test`).
test-unit: build-test
	cmake --build --preset test -j $(JOBS)
	ctest --preset unit -j $(JOBS)

test-asan: build-asan
	ctest --preset asan -j $(JOBS)

test-ui:
	cd ui && npm test

test-e2e: build-test
	tests/e2e/run.sh

# background-TARGET starts `make TARGET` in the background at the lowest priority, so that a
# step in the foreground keeps the processor it needs, with its output in build/TARGET.log;
# waited-TARGET waits for it and fails with the end of its log if it failed. `make test`
# runs the Windows cross-build (long: its third-party libraries are built from source) and
# the asan tree so, beside the steps that wait more than they compute.
background-%:
	mkdir -p build
	rm -f build/$*.status build/$*.seconds
	(begin=$$SECONDS; nice -n 19 $(MAKE) --no-print-directory $*; status=$$?; \
	  echo $$((SECONDS - begin)) >build/$*.seconds; echo $$status >build/$*.status) \
	  >build/$*.log 2>&1 </dev/null &

waited-%:
	[[ -f build/$*.log ]] || { echo "$* was not started in the background (make background-$*)" >&2; exit 1; }
	while [[ ! -f build/$*.status ]]; do sleep 2; done
	[[ $$(cat build/$*.status) == 0 ]] || { \
	  echo "$* failed; the end of build/$*.log:" >&2; tail -n 60 build/$*.log >&2; exit 1; }

# The test build's executables and packages checked as in `make package`, the store's
# Debian package installed and started as its unit starts it (root only), and a release
# build configured without its store's settings refused, naming them.
test-packages: build-test
	tests/packaging/release-settings.sh
	$(call debian_packages,build/test,build/test/packages)
	tests/packaging/store-package.sh build/test

# Every fuzz target for FUZZ_SECONDS each under libFuzzer with the address and undefined-
# behaviour sanitizers; prints executions and coverage per target. (`make test` only replays
# the committed corpora, as unit tests.)
FUZZ_SECONDS ?= 300
fuzz: deps
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS) --target fuzz_targets
	scripts/run-fuzzers.sh $(FUZZ_SECONDS)

bench: deps build-test
	bench/run.sh

bench-server: deps build-test
	bench/server/run.sh

# The Windows build, cross-built with MinGW-w64: third-party libraries from Debian's source
# packages (built under build/windows-deps, kept in ~/.cache/brambledock) and the WebView2 SDK
# from NuGet (build/nuget), both restored by `make windows-deps` (configuring only reads them),
# then the program's tests run under Wine in the build's own prefix (build/wine-prefix).
# WINDOWS_JOBS is kept low: the source builds are long.
WINDOWS_JOBS ?= 2

# scripts/windows-deps-cache.sh keeps the built libraries outside the clone, keyed by what
# they are made from, so a fresh clone on the same machine copies them instead.
windows-deps:
	scripts/install-deps.sh --windows
	scripts/windows-deps-cache.sh restore
	JOBS=$(WINDOWS_JOBS) scripts/windows-deps.sh
	scripts/webview2-sdk.sh >/dev/null
	scripts/windows-deps-cache.sh save

build-windows: windows-deps
	cmake --preset windows >/dev/null
	nice -n 10 cmake --build --preset windows -j $(WINDOWS_JOBS)

test-windows: build-windows
	ctest --preset windows -j $(WINDOWS_JOBS)

# brambledock.exe with the packed interface and its two installers (NSIS and MSI), in
# build/windows-installers.
windows: build-windows
	packaging/windows/build-installers.sh build/windows build/windows-installers

# The program under Xvfb in a fresh Wine prefix without WebView2: the runtime-missing dialog
# (its screenshot in build/journeys; the script alone refreshes the one under docs/); the
# window, its private schemes and the bridge on the stand-in runtime; a game bought on the
# reference store installed, played, repaired and uninstalled; and the self-update through
# each installer.
test-windows-journeys: build-windows test-windows-update
	SCREENSHOT=build/journeys/windows-runtime-missing.png tests/windows/runtime-missing.sh build/windows
	tests/windows/window.sh build/windows
	tests/windows/games.sh build/windows build/test/bin/brambledock-store

# The self-update under Wine through brambledock.exe on the stand-in WebView2 runtime: the
# program built for the run as 0.1.1 and 0.2.0 (build/windows-journey), 0.1.1 installed by
# its NSIS installer (and by its MSI), 0.2.0 offered by the reference store (the Linux
# build's), downloaded with progress, verified, its installer started through the shell and
# the program started again; a tampered release refused. About 1.5 to 2 minutes once both
# builds are there.
test-windows-update: build-windows
	cmake --preset test >/dev/null
	cmake --build --preset test -j $(JOBS) --target brambledock-store
	JOBS=$(WINDOWS_JOBS) tests/windows/update.sh build/windows build/test/bin/brambledock-store

clean:
	rm -rf build ui/dist
