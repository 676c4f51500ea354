# Thin wrapper over CMake and Ninja.
#   make run     build the tester and start it
#   make test    build with the sanitizers, run every test, then a short run of every fuzzer
#   make fuzz    run every fuzzer for FUZZ_SECONDS (default five minutes each)
#   make bench   build the benchmarks and print the comparison table
#   make package build the Debian package (build-package/kpat_VERSION_ARCH.deb)
BUILD ?= build
TEST_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
BENCH_BUILD ?= build-bench
PACKAGE_BUILD ?= build-package
PACKAGE_CMAKE_FLAGS ?=
FUZZ_SECONDS ?= 300
SMOKE_SECONDS ?= 20
JOBS ?= $(shell nproc)

.PHONY: all build run test unit-test fuzz fuzz-build bench package clean

all: build

build:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DKPAT_BUILD_TESTS=OFF
	cmake --build $(BUILD)

# The tester always ends with status 1 (Escape or end of input): that is no failure.
run: build
	@./$(BUILD)/tester/kpat-tester || [ $$? -eq 1 ]

test: unit-test
	$(MAKE) fuzz FUZZ_SECONDS=$(SMOKE_SECONDS)

unit-test:
	./setup.sh package
	cmake -S . -B $(TEST_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKPAT_SANITIZE=ON
	cmake --build $(TEST_BUILD)
	ctest --test-dir $(TEST_BUILD) --output-on-failure -j $(JOBS)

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

# Configured for /usr, where the package installs, so that the programs'
# compiled-in places agree with it.
package:
	./setup.sh package
	cmake -S . -B $(PACKAGE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DKPAT_BUILD_TESTS=OFF \
	  -DCMAKE_INSTALL_PREFIX=/usr $(PACKAGE_CMAKE_FLAGS)
	cmake --build $(PACKAGE_BUILD)
	cd $(PACKAGE_BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(TEST_BUILD) $(FUZZ_BUILD) $(BENCH_BUILD) $(PACKAGE_BUILD)
