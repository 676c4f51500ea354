# Thin wrapper over CMake and Ninja.
#   make run     build the tester and start it
#   make test    build with the sanitizers, run every test, then a short run of every fuzzer
#   make fuzz    run every fuzzer for FUZZ_SECONDS (default five minutes each)
#   make bench   build the benchmarks and print the comparison table
#   make web     build the engine as WebAssembly and serve the demo page
#   make web-test  install what the browser tests need, then run them in headless Chromium
BUILD ?= build
TEST_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
BENCH_BUILD ?= build-bench
FUZZ_SECONDS ?= 300
SMOKE_SECONDS ?= 20
JOBS ?= $(shell nproc)

.PHONY: all build run test unit-test web web-test fuzz fuzz-build bench clean

all: build

build:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DKPAT_BUILD_TESTS=OFF
	cmake --build $(BUILD)

# The tester always ends with status 1 (Escape or end of input): that is no failure.
run: build
	@./$(BUILD)/tester/kpat-tester || [ $$? -eq 1 ]

test: unit-test web-test
	$(MAKE) fuzz FUZZ_SECONDS=$(SMOKE_SECONDS)

unit-test:
	cmake -S . -B $(TEST_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKPAT_SANITIZE=ON
	cmake --build $(TEST_BUILD)
	ctest --test-dir $(TEST_BUILD) --output-on-failure -j $(JOBS)

web-test:
	./setup.sh web
	cd web && npm test

web:
	./setup.sh web
	cd web && npm run demo

fuzz-build:
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_COMPILER=clang++ -DKPAT_BUILD_TESTS=OFF -DKPAT_BUILD_FUZZERS=ON
	cmake --build $(FUZZ_BUILD)

fuzz: fuzz-build
	fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

bench:
	bench/setup.sh
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DKPAT_BUILD_TESTS=OFF -DKPAT_BUILD_BENCHMARKS=ON
	cmake --build $(BENCH_BUILD)
	bench/run.sh $(BENCH_BUILD)

clean:
	rm -rf $(BUILD) $(TEST_BUILD) $(FUZZ_BUILD) $(BENCH_BUILD) web/build web/dist
