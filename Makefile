# The two commands of the README:
#   make run   installs what is missing, builds, starts the reference store on loopback
#              with a seeded catalogue and opens the window
#   make test  installs what is missing, builds, and runs every test
# Everything else here is a step of those two.

SHELL := /bin/bash
JOBS ?= $(shell nproc)

.PHONY: run test deps build-dev build-test build-asan lint format test-unit test-asan test-ui test-e2e bench bench-server clean

run: deps build-dev
	scripts/run-dev.sh

test: deps build-test lint test-unit test-ui build-asan test-asan test-e2e

deps:
	scripts/install-deps.sh

build-dev:
	cmake --preset dev >/dev/null
	cmake --build --preset dev -j $(JOBS) --target brambledock brambledock-store

build-test:
	cmake --preset test >/dev/null
	cmake --build --preset test -j $(JOBS)

build-asan:
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)

# clang-format in check mode on every C++ file, clang-tidy on the test build's compile database.
lint: build-test
	JOBS=$(JOBS) scripts/lint.sh

# Rewrites every C++ file as clang-format lays it out.
format:
	scripts/lint.sh --fix

test-unit:
	ctest --preset unit -j $(JOBS)

test-asan:
	ctest --preset asan -j $(JOBS)

test-ui:
	cd ui && npm test

test-e2e:
	tests/e2e/run.sh

bench: deps build-test
	bench/run.sh

bench-server: deps build-test
	bench/server/run.sh

clean:
	rm -rf build ui/dist
