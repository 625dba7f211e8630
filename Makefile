# The two commands: `make run` and `make test`. Each one installs what is missing first.
BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
JOBS       ?= $(shell nproc)
PREFIX     ?= /usr/local

# The test builds: tests and benchmarks on, warnings as errors.
TEST_OPTIONS = -DKESTRANE_TESTS=ON -DKESTRANE_BENCH=ON -DKESTRANE_WERROR=ON

.PHONY: all setup configure build run four-stations install test bench bench-peer format format-check clean

all: build

setup:
	bash scripts/setup

configure: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

# What `make install` installs, and nothing else: the program, the shipped city, the
# desktop icon and kestrane-import.
build: configure
	cmake --build $(BUILD) -j $(JOBS) --target kestrane city icon kestrane-import

run: build
	$(BUILD)/kestrane

# The four stations of one ride, tiled on this display, in a network namespace of their own.
four-stations: build
	bash scripts/four-stations $(BUILD)

# bin/kestrane, share/kestrane/3d-city/, the desktop entry and the icon under PREFIX
# (DESTDIR, when set, goes before it).
install: build
	cmake --install $(BUILD) --prefix $(abspath $(PREFIX))

# Every test of the normal build, then every test again under address and
# undefined-behaviour sanitizers, then each fuzz target for a bounded time.
# Without a display, one Xvfb serves the whole run.
test: setup format-check
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(TEST_OPTIONS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DKESTRANE_SANITIZE=ON $(TEST_OPTIONS) >/dev/null
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	JOBS=$(JOBS) bash scripts/run-tests $(BUILD) $(ASAN_BUILD)
	JOBS=$(JOBS) bash scripts/run-fuzz $(FUZZ_BUILD)

bench: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRANE_BENCH=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	bash scripts/run-bench $(BUILD)

# The ride beside two general-purpose engines (bench/peer: Irrlicht, OpenSceneGraph) on the
# same city and camera path, in turn on one virtual display: the three engines' medians and
# the ratios (CORES=2 holds them to two cores).
bench-peer: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRANE_BENCH=ON >/dev/null
	JOBS=$(JOBS) bash scripts/run-bench-peer $(BUILD)

# One style for the tree (.clang-format); make test fails on a file that is not in it.
SOURCES = $(shell git ls-files '*.cpp' '*.h' 2>/dev/null)
format: setup
	clang-format -i $(SOURCES)

format-check: setup
	@clang-format --dry-run --Werror $(SOURCES)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
