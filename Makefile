# Front end for CMake: installs missing Debian packages, configures, builds, tests and runs.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all deps build test run clean format

all: build

deps:
	@sh scripts/deps.sh

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

# Builds, seeds a demo directory from examples/ unless one exists, and runs the door here.
DEMO ?= $(BUILD)/demo
run: build
	@test -e $(DEMO)/RAZIZED.DAT || (mkdir -p $(DEMO) && cp examples/RAZIZED.DAT $(DEMO)/)
	$(BUILD)/razized --local --data $(DEMO)

# Benchmarks and fuzzers: bench/run.sh (writes docs/performance.md) and fuzz/run.sh.
FUZZ_SECONDS ?= 60
.PHONY: bench fuzz
bench: deps
	BUILD=$(BUILD) JOBS=$(JOBS) sh bench/run.sh
fuzz:
	FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_JOBS=$(JOBS) sh fuzz/run.sh
