# Convenience front end over CMake. `make demo` and `make test` are the two
# commands of the README, `make install` puts the programs, their manual pages
# and the callbook's user unit under PREFIX (DESTDIR, when given, is put in
# front of every path, for packaging); everything else is plain CMake.
BUILD ?= build
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

.PHONY: all configure build test demo install clean

all: build

# On a fresh machine the Debian packages the build needs are installed first.
configure:
	@sh tools/install-deps.sh
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

demo: build
	@sh demo/run-demo.sh $(BUILD)

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

clean:
	rm -rf $(BUILD)
