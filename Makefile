# Thin wrappers over CMake presets. `make test` is what CI runs.
PRESET ?= default
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: deps configure build test run bench clean

deps:
	@scripts/install-deps

configure: deps
	@cmake --preset $(PRESET) >/dev/null

build: configure
	@cmake --build --preset $(PRESET) -j $(JOBS)

test: build
	@scripts/run-tests $(BUILD_DIR)

# Running needs the application alone, not the tests and benchmarks.
run: configure
	@cmake --build --preset $(PRESET) --target tavrin -j $(JOBS)
	@scripts/run-app $(BUILD_DIR)

bench: build
	@scripts/run-bench $(BUILD_DIR)

clean:
	@rm -rf $(BUILD_DIR)
