# Top-level wrapper: `make run` builds and starts the desktop program,
# `make test` builds and runs every test (what CI runs), `make bench` measures.
JOBS ?= $(shell nproc)

.PHONY: all setup build run test bench fuzz windows clean

all: build

setup:
	@bash tools/setup.sh

build: setup
	cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DTARNWICK_BUILD_TESTS=OFF
	cmake --build build/release -j$(JOBS)

run: build
	./build/release/tarnwick $(ARGS)

test: setup
	bash tools/test.sh

bench: setup
	bash bench/run.sh

fuzz: setup
	FUZZ_SECONDS=$${FUZZ_SECONDS:-300} bash tools/fuzz.sh

windows: setup
	bash tools/windows/build.sh --program-only

clean:
	rm -rf build
