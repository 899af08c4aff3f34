# The two commands a new user types: `make demo` and `make test`.
BUILD  ?= build
JOBS   ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
# The build's own makes run below this one: no "Entering directory" lines.
MAKEFLAGS += --no-print-directory

.PHONY: all setup configure build test demo install deb format clean

all: build

setup:
	@scripts/setup

configure: setup
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

demo: build
	@scripts/demo $(BUILD)

# make install [PREFIX=/usr/local] [DESTDIR=...]
PREFIX ?= /usr/local
install: setup
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	@DESTDIR=$(DESTDIR) cmake --install $(BUILD)

# A Debian package of the same, built from a copy of the tree: build/deb/*.deb.
deb: setup
	@scripts/make-deb $(BUILD)/deb

# The code laid out as .clang-format says, in place.
format: setup
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i --style=file

clean:
	rm -rf $(BUILD) build-asan
