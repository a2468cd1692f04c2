# Thin wrappers over CMake presets. `make test` is what CI runs.
PRESET ?= default
# Each preset builds in its own folder (CMakePresets.json): build, build-asan, build-tsan, ...
BUILD_DIR ?= $(if $(filter default,$(PRESET)),build,build-$(PRESET))
JOBS ?= $(shell nproc)

.PHONY: deps configure build test run sync-service bench clean

deps:
	@scripts/install-deps

configure: deps
	@cmake --preset $(PRESET) >/dev/null

build: configure
	@cmake --build --preset $(PRESET) -j $(JOBS)

test: build
	@scripts/run-tests "$(BUILD_DIR)" $(JOBS)

# Running needs the application alone, not the tests and benchmarks.
run: configure
	@cmake --build --preset $(PRESET) --target tavrin -j $(JOBS)
	@scripts/run-app "$(BUILD_DIR)"

# The local account service over a throwaway PostgreSQL cluster, for trying sync.
sync-service: configure
	@scripts/local-sync-service "$(BUILD_DIR)" $(JOBS)

bench: build
	@scripts/run-bench "$(BUILD_DIR)"

clean:
	@rm -rf "$(BUILD_DIR)"
