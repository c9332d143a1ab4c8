# Front end for CMake: installs missing Debian packages, configures, builds, tests and runs.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all deps build test run clean format install deb

all: build

deps:
	@sh scripts/deps.sh

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# On screen: one progress line, each failing test, the totals; the whole output in
# $(BUILD)/test.log.
test: build
	@sh scripts/run-tests.sh $(BUILD) $(JOBS)

clean:
	rm -rf $(BUILD)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

# Builds, seeds a demo directory from examples/ unless one exists, and runs the door here.
# It builds only the program, not the tests.
DEMO ?= $(BUILD)/demo
run: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target razized
	@test -e $(DEMO)/RAZIZED.DAT || (mkdir -p $(DEMO) && cp examples/RAZIZED.DAT $(DEMO)/)
	$(BUILD)/razized --local --data $(DEMO)

# Benchmarks and fuzzers: bench/run.sh (writes docs/performance.md) and fuzz/run.sh.
FUZZ_SECONDS ?= 60
.PHONY: bench fuzz
bench: deps
	BUILD=$(BUILD) JOBS=$(JOBS) sh bench/run.sh
fuzz:
	FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_JOBS=$(JOBS) sh fuzz/run.sh

# Installs the program, razized(1), the docs, the built-in screens and the systemd units under
# PREFIX (default /usr/local), inside DESTDIR when given (a staging directory).
PREFIX ?= /usr/local
install: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build $(BUILD) -j $(JOBS) --target razized razized_package_files
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD)

# The Debian package razized_<version>_<arch>.deb, here: a release build for /usr with
# Debian's hardening flags, packed by CPack.
DEB_BUILD ?= build-deb
DEB_FLAGS = DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get
deb:
	@sh scripts/deps.sh package
	cmake -S . -B $(DEB_BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
	  -DRAZIZED_TESTS=OFF -DCMAKE_CXX_FLAGS="$$($(DEB_FLAGS) CXXFLAGS) $$($(DEB_FLAGS) CPPFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$($(DEB_FLAGS) LDFLAGS)"
	cmake --build $(DEB_BUILD) -j $(JOBS) --target razized razized_package_files
	rm -f $(DEB_BUILD)/razized_*.deb
	cd $(DEB_BUILD) && cpack -G DEB
	cp $(DEB_BUILD)/razized_*.deb .
