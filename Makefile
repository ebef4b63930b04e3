# make        installs what is missing, builds build/libtambrel_common.so, runs the example
# make check  every test: native, native under ASan+UBSan, the concurrency cases under
#             ThreadSanitizer, x86-64 baseline and aarch64 under qemu, and a minute of
#             fuzzing the JSON reader
# make bench  builds the benchmarks (not run by CI)
# make install PREFIX=/usr/local  installs the library, its headers, tambrel_common.pc
#             and the CMake package (find_package(tambrel_common): tambrel::common)

JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
CMAKE_GEN = -G Ninja
CTEST = ctest --output-on-failure -j $(JOBS)

.PHONY: all deps build example install abi-dump check check-native check-asan check-tsan check-baseline check-aarch64 check-fuzz bench clean

all: example

deps:
	./scripts/deps

build: deps
	cmake -S . -B build $(CMAKE_GEN) -DDYX_TESTS=OFF
	cmake --build build -j $(JOBS)

example: build
	./build/tambrel_example

install: build
	cmake --install build --prefix $(PREFIX)

check: deps
	@status=0; \
	$(MAKE) --no-print-directory check-native || status=1; \
	$(MAKE) --no-print-directory check-asan || status=1; \
	$(MAKE) --no-print-directory check-tsan || status=1; \
	$(MAKE) --no-print-directory check-baseline || status=1; \
	$(MAKE) --no-print-directory check-aarch64 || status=1; \
	$(MAKE) --no-print-directory check-fuzz || status=1; \
	exit $$status

check-native:
	@echo "==== native ($$(uname -m)) ===="
	cmake -S . -B build-check $(CMAKE_GEN)
	cmake --build build-check -j $(JOBS)
	cd build-check && $(CTEST)
	sh tests/install/consumer_check.sh build-check
	sh tests/abi/abi_check.sh build-check/libtambrel_common.so $$(uname -m)

check-asan:
	@echo "==== native with AddressSanitizer and UndefinedBehaviorSanitizer ===="
	cmake -S . -B build-asan $(CMAKE_GEN) -DDYX_SANITIZE=ON
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 $(CTEST)

# The library and the concurrency program alone, under ThreadSanitizer; any report fails
# the run. Reports go to files: the program points standard error elsewhere at times.
TSAN_PROGRAM = tests/concurrency_promises_test
check-tsan:
	@echo "==== native with ThreadSanitizer: the concurrency cases ===="
	cmake -S . -B build-tsan $(CMAKE_GEN) -DDYX_TSAN=ON
	cmake --build build-tsan -j $(JOBS) --target $(notdir $(TSAN_PROGRAM))
	rm -f build-tsan/tsan-report.*
	cd build-tsan && TSAN_OPTIONS="halt_on_error=1 log_path=$(CURDIR)/build-tsan/tsan-report" \
	  ./$(TSAN_PROGRAM); status=$$?; \
	  if ls tsan-report.* >/dev/null 2>&1; then cat tsan-report.*; status=1; fi; exit $$status

# On x86-64 the library also carries builds for CPUs without FMA and AVX2, chosen at
# load time; qemu's Westmere model makes the loader choose them.
check-baseline:
ifeq ($(shell uname -m),x86_64)
	@echo "==== x86-64 baseline (no FMA, no AVX2) under qemu-x86_64 -cpu Westmere ===="
	cmake -S . -B build-baseline $(CMAKE_GEN) "-DDYX_TEST_EMULATOR=qemu-x86_64;-cpu;Westmere"
	cmake --build build-baseline -j $(JOBS)
	cd build-baseline && $(CTEST)
else
	@echo "==== x86-64 baseline: not an x86-64 host, skipped ===="
endif

check-aarch64:
	@echo "==== aarch64 under qemu-aarch64 ===="
	cmake -S . -B build-aarch64 $(CMAKE_GEN) -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
	cmake --build build-aarch64 -j $(JOBS)
	@readelf -h build-aarch64/libtambrel_common.so | grep Machine; echo "test programs run through: qemu-aarch64 -L /usr/aarch64-linux-gnu -E LD_LIBRARY_PATH=/usr/aarch64-linux-gnu/lib"
	cd build-aarch64 && $(CTEST)
	sh tests/install/consumer_check.sh build-aarch64 $(CURDIR)/cmake/aarch64-linux-gnu.cmake
	sh tests/abi/abi_check.sh build-aarch64/libtambrel_common.so aarch64

# Writes the ABI dumps anew from the current build; commit them with a change to the interface.
abi-dump: deps
	cmake -S . -B build-check $(CMAKE_GEN)
	cmake --build build-check -j $(JOBS) --target tambrel_common
	sh tests/abi/abi_check.sh build-check/libtambrel_common.so $$(uname -m) --update
	cmake -S . -B build-aarch64 $(CMAKE_GEN) -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
	cmake --build build-aarch64 -j $(JOBS) --target tambrel_common
	sh tests/abi/abi_check.sh build-aarch64/libtambrel_common.so aarch64 --update

# libFuzzer with AddressSanitizer and UndefinedBehaviorSanitizer on the JSON reader,
# seeded with the conformance corpus; any crash, leak, timeout or broken invariant fails.
FUZZ_SECONDS ?= 60
check-fuzz:
	@echo "==== fuzzing dyx_json_parse_string for $(FUZZ_SECONDS) s (libFuzzer, ASan+UBSan) ===="
	mkdir -p build-fuzz/corpus
	clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
	  -fwrapv -ffp-contract=off -Iinclude -Isrc \
	  tests/support/json_fuzz.cpp src/support/json.cpp -o build-fuzz/json_fuzz
	cd build-fuzz && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ./json_fuzz \
	  -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 -max_len=16384 \
	  -print_final_stats=1 corpus ../tests/support/data/json/test_parsing

bench:
	DEPS_BENCH=1 ./scripts/deps
	cmake -S . -B build-bench $(CMAKE_GEN) -DDYX_TESTS=OFF -DDYX_BENCH=ON
	cmake --build build-bench -j $(JOBS)

clean:
	rm -rf build build-check build-asan build-tsan build-baseline build-aarch64 build-fuzz build-bench
