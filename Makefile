# Thin wrapper over CMake and Ninja.
#   make run     build the tester and start it (the programs are build/tools/picmask and
#                build/tester/picmask-tester)
#   make install PREFIX=DIR  build, then install the programs, library, headers, man pages,
#                completion and cookbook under DIR (default /usr/local; PREFIX=$$HOME/.local
#                for a user's own)
#   make test    build with the sanitizers, run every test, then replay every fuzz seed and
#                run every fuzzer for a short time
#   make postgres-test  the PostgreSQL extension's tests against a server they start (part of make test)
#   make fuzz    replay every fuzz seed, then run every fuzzer for FUZZ_SECONDS (default five
#                minutes each); FUZZ_FORK=N runs N processes a fuzzer, for many cores
#   make bench   build the benchmarks and print the comparison tables, the CSV and Python ones, the PostgreSQL
#                figures and the browser's (sizes, checks, keystrokes through attach)
#   make qt-screenshot   rebuild qt/demo.png from the Qt demo, offscreen
#   make package build the Debian packages (build-package/*.deb)
#   make web     build the engine as WebAssembly and serve the demo page (PORT=N, default 8080)
#   make web-test  install what the browser tests need, then run them in headless Chromium
#   make web-package  build the npm package, web/picmask-0.1.0.tgz
BUILD ?= build
TEST_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
BENCH_BUILD ?= build-bench
POSTGRES_BUILD ?= build-postgres
PACKAGE_BUILD ?= build-package
PACKAGE_CMAKE_FLAGS ?=
FUZZ_SECONDS ?= 300
SMOKE_SECONDS ?= 20
FUZZ_FORK ?= 0
JOBS ?= $(shell nproc)
PORT ?= 8080
PREFIX ?= /usr/local
# Every build step, and the tests' own builds, take JOBS.
export JOBS

.PHONY: all build run install test unit-test postgres-test web web-test web-package fuzz fuzz-build bench qt-screenshot package clean

all: build

build:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DPICMASK_BUILD_TESTS=OFF
	cmake --build $(BUILD) -j $(JOBS)

# The tester always ends with status 1 (Escape or end of input): that is no failure.
run: build
	@./$(BUILD)/tester/picmask-tester || [ $$? -eq 1 ]

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

test: unit-test postgres-test web-test
	$(MAKE) fuzz FUZZ_SECONDS=$(SMOKE_SECONDS)

unit-test:
	./setup.sh qt package regex csv python
	cmake -S . -B $(TEST_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPICMASK_SANITIZE=ON -DPICMASK_QT=ON
	cmake --build $(TEST_BUILD) -j $(JOBS)
	ctest --test-dir $(TEST_BUILD) --output-on-failure -j $(JOBS)

postgres-test:
	./setup.sh postgres
	cmake -S . -B $(POSTGRES_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
	  -DPICMASK_BUILD_TESTS=OFF -DPICMASK_POSTGRES=ON -DPICMASK_POSTGRES_TESTS=ON -DPICMASK_QT=OFF -DPICMASK_PYTHON=OFF
	ctest --test-dir $(POSTGRES_BUILD) -R '^postgres$$' --no-tests=error --output-on-failure

web-package:
	./setup.sh web
	cd web && sh build.sh && npm pack

web-test:
	./setup.sh web
	cd web && sh build.sh && node --test --test-concurrency=1 test/*.test.js

web:
	./setup.sh web
	cd web && sh build.sh && node test/serve.js $(PORT)

fuzz-build:
	./setup.sh regex
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_COMPILER=clang++ -DPICMASK_BUILD_TESTS=OFF -DPICMASK_BUILD_FUZZERS=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

fuzz: fuzz-build
	FUZZ_FORK=$(FUZZ_FORK) fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

bench:
	bench/setup.sh
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DPICMASK_BUILD_TESTS=OFF -DPICMASK_BUILD_BENCHMARKS=ON
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	bench/run.sh $(BENCH_BUILD)
	bench/jobs.sh $(BENCH_BUILD)
	bench/csv.sh $(BENCH_BUILD)
	./setup.sh python
	PYTHONPATH=$(BENCH_BUILD)/python /usr/bin/python3 bench/python_peers.py
	PYTHONPATH=$(BENCH_BUILD)/python /usr/bin/python3 bench/python_dask.py $(BENCH_BUILD)/tools/picmask
	postgres/bench.sh $(POSTGRES_BUILD)
	./setup.sh web
	cd web && sh build.sh && node test/measure.js

qt-screenshot:
	./setup.sh qt
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DPICMASK_BUILD_TESTS=OFF -DPICMASK_QT=ON
	cmake --build $(BUILD) -j $(JOBS) --target picmask-qt-demo
	qt/screenshot.sh $(BUILD)/qt/picmask-qt-demo qt/demo.png

# Configured for /usr, where the packages install, so that the programs'
# compiled-in places agree with it; shared libraries found on the system's
# path (no RPATH), every door, and each binary's debug symbols.
package:
	./setup.sh package python
	cmake -S . -B $(PACKAGE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-g -DPICMASK_BUILD_TESTS=OFF \
	  -DCMAKE_INSTALL_PREFIX=/usr -DBUILD_SHARED_LIBS=ON -DCMAKE_INSTALL_RPATH= \
	  -DPICMASK_QT=ON -DPICMASK_POSTGRES=ON \
	  -DPICMASK_PYTHON=ON -DPython_EXECUTABLE=/usr/bin/python3 -DPICMASK_DEBUG_SYMBOLS=ON $(PACKAGE_CMAKE_FLAGS)
	cmake --build $(PACKAGE_BUILD) -j $(JOBS)
	cd $(PACKAGE_BUILD) && cpack -G DEB
	packaging/finish_packages.py $(PACKAGE_BUILD)

clean:
	rm -rf $(BUILD) $(TEST_BUILD) $(FUZZ_BUILD) $(BENCH_BUILD) $(POSTGRES_BUILD) $(PACKAGE_BUILD)
	rm -rf web/build web/dist
