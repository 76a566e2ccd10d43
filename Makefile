# Thin wrapper around CMake. `make run` and `make test` install what is missing first.
BUILD      ?= build
BUILD32    ?= build32
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=

.PHONY: deps deps32 build run test test-main test-asan test-tsan test-fuzz test-32 fixtures bench bench32 fuzz screenshots build32 clean

deps:
	@scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS)

fixtures: build
	scripts/make-fixtures $(BUILD)/fixtures

run: build
	@scripts/run-program $(BUILD)

test: test-main test-asan test-tsan test-fuzz test-32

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

# The joining of pairs from many threads, the worker pool, the comparison in tiles and the probes of
# phase 1 on the pool, under ThreadSanitizer.
test-tsan: deps
	cmake -S . -B $(BUILD)-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORELANE_BUILD_UI=OFF \
	  -DVORELANE_BUILD_BENCH=OFF -DCMAKE_C_FLAGS=-fsanitize=thread -DCMAKE_CXX_FLAGS=-fsanitize=thread \
	  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread
	cmake --build $(BUILD)-tsan -j $(JOBS) --target vorelane_engine_tests
	TSAN_OPTIONS=halt_on_error=1 VORELANE_FIXTURES=$(abspath $(BUILD))/fixtures \
	  $(BUILD)-tsan/tests/vorelane_engine_tests \
	  --gtest_filter='DFinderConcurrencyTest.*:ThreadPoolTest.*:ListComparison.*:FileProbes*'

# A short run of every fuzz target (make fuzz runs them longer).
test-fuzz: deps
	FUZZ_SECONDS=20 scripts/run-fuzz $(BUILD)-fuzz

bench: fixtures
	@scripts/run-benchmarks $(BUILD)

fuzz: deps
	@scripts/run-fuzz $(BUILD)-fuzz

screenshots: fixtures
	@scripts/screenshots $(BUILD)

# The same sources for 32-bit x86, with the :i386 libraries (multiarch).
deps32:
	@scripts/install-deps --i386

# The probe test of the 32-bit build compares its output with the probe of the 64-bit build in $(BUILD).
build32: deps32
	cmake -S . -B $(BUILD32) -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i386.cmake \
	  -DVORELANE_PEER_BUILD=$(abspath $(BUILD)) $(CMAKE_ARGS)
	cmake --build $(BUILD32) -j $(JOBS)

# Every test program of the 32-bit build, the windows offscreen too, and the byte comparison with the
# 64-bit build's fingerprints, cache and project. Where the kernel cannot run 32-bit programs they run
# under QEMU's user-mode emulator; VORELANE_I386_EMULATION=on (or off) overrides that probe's answer.
test-32: build32 fixtures
	ln -sfn $(abspath $(BUILD))/fixtures $(BUILD32)/fixtures
	cd $(BUILD32) && ctest --output-on-failure -j $(JOBS)

# The same fixtures and scan corpus as the 64-bit figures, so the two sets can stand side by side.
bench32: build32 fixtures
	ln -sfn $(abspath $(BUILD))/fixtures $(BUILD32)/fixtures
	@VORELANE_BENCH_CORPUS=$(abspath $(BUILD))/bench-corpus scripts/run-benchmarks $(BUILD32)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(BUILD32)
