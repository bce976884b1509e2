# Convenience front end over CMake. `make demo` and `make test` are the two
# commands of the README, `make install` puts the programs, their manual pages
# and the callbook's user unit under PREFIX (DESTDIR, when given, is put in
# front of every path, for packaging), `make deb` builds the Debian package
# into BUILD (tools/build-deb.sh) and `make deb-test` builds it from a clean
# clone and checks it (tests/install/deb_test.sh); everything else is plain
# CMake.
BUILD ?= build
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

.PHONY: all configure build test demo install deb deb-test clean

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

deb:
	@sh tools/install-deps.sh --deb
	sh tools/build-deb.sh $(BUILD) $(JOBS)

deb-test:
	@sh tools/install-deps.sh --deb
	bash tests/install/deb_test.sh $(JOBS)

clean:
	rm -rf $(BUILD)
