# The two commands: `make run` and `make test`. Each one installs what is missing first.
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)

.PHONY: all setup configure build run test test-asan bench clean

all: build

setup:
	bash scripts/setup

configure: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/kestrane

# Every test of the normal build, then the unit tests again under address and
# undefined-behaviour sanitizers, then each fuzz target for a bounded time.
# Without a display, one Xvfb serves the whole run.
test: build
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DKESTRANE_SANITIZE=ON >/dev/null
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	bash scripts/run-tests $(BUILD) $(ASAN_BUILD)
	bash scripts/run-fuzz build-fuzz

bench: build
	bash scripts/run-bench $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-fuzz
