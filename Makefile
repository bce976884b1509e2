# Convenience front end over CMake. `make demo` and `make test` are the two
# commands of the README; everything else is plain CMake.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all configure build test demo clean

all: build

configure:
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

demo: build
	@sh demo/run-demo.sh $(BUILD)

clean:
	rm -rf $(BUILD)
