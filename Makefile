# Thin wrapper around CMake. `make run` and `make test` install what is missing first.
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=

.PHONY: deps build run test test-main test-asan fixtures bench fuzz screenshots build32 clean

deps:
	@scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS)

fixtures: build
	scripts/make-fixtures $(BUILD)/fixtures

run: build
	@scripts/run-program $(BUILD)

test: test-main test-asan

test-main: fixtures
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The engine and platform tests once more under AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: fixtures
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVORELANE_SANITIZE=ON \
	  -DVORELANE_BUILD_UI=OFF -DVORELANE_BUILD_BENCH=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ln -sfn $(abspath $(BUILD))/fixtures $(ASAN_BUILD)/fixtures
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)

bench: fixtures
	@scripts/run-benchmarks $(BUILD)

fuzz: deps
	@scripts/run-fuzz $(BUILD)-fuzz

screenshots: build
	@scripts/screenshots $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
