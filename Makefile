# Thin wrapper over CMake and Ninja.
#   make run    build the tester and start it
#   make test   build with the sanitizers and run every test
BUILD ?= build
TEST_BUILD ?= build-asan
JOBS ?= $(shell nproc)

.PHONY: all run test build clean

all: build

build:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DKPAT_BUILD_TESTS=OFF
	cmake --build $(BUILD)

run: build
	./$(BUILD)/tester/kpat-tester

test:
	cmake -S . -B $(TEST_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKPAT_SANITIZE=ON
	cmake --build $(TEST_BUILD)
	ctest --test-dir $(TEST_BUILD) --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) $(TEST_BUILD)
