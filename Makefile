# make run: set up, build and start the editor. make test: set up, build, run every test.
# make install / make uninstall: the editor for this user, in PREFIX (default $HOME/.local).
# make fuzz: every fuzz target (or FUZZ_TARGETS) under libFuzzer for FUZZ_SECONDS (default 60) each.
# make test also compiles the fuzz targets (without running them), so a break there fails it.
JOBS ?= $(shell nproc)
PREFIX ?= $(HOME)/.local
CMAKE_COMMON = -G Ninja -S native

.PHONY: setup build build-test build-fuzz run install uninstall test test-format test-native test-web test-e2e bench fuzz clean

setup:
	@scripts/setup.sh

build: setup
	@cmake $(CMAKE_COMMON) -B build -DCMAKE_BUILD_TYPE=Release -DBQ_SHELL=ON >/dev/null
	@cmake --build build -j $(JOBS)

build-test: setup
	@cmake $(CMAKE_COMMON) -B build-test -DCMAKE_BUILD_TYPE=Debug -DBQ_SHELL=OFF -DBQ_TESTS=ON \
	  -DBQ_TEST_SEAMS=ON -DBQ_SANITIZE=ON >/dev/null
	@cmake --build build-test -j $(JOBS)

run: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "There is no display to open the editor on; run it under one, for example with xvfb-run make run."; \
	  exit 1; fi
	@./build/brightquill

install: build
	@cmake --install build --prefix "$$(realpath -m -- "$(PREFIX)")"

uninstall:
	@cmake -DPREFIX="$$(realpath -m -- "$(PREFIX)")" -P native/packaging/uninstall.cmake

test: build build-test build-fuzz
	@$(MAKE) --no-print-directory test-format test-native test-web test-e2e

# The C/C++ files must match .clang-format (scripts/check_format.sh --fix formats them).
test-format: setup
	@scripts/check_format.sh

test-native:
	@cd build-test && ctest -j $(JOBS) --output-on-failure --timeout 600

test-web:
	@cd web && npx eslint . && npx vitest run --passWithNoTests

test-e2e:
	@node --test --test-concurrency=4 e2e/

# make bench BENCH=name runs bench/name.sh alone (BENCH="a b" runs several);
# the window benchmarks time build/, so it is built first.
bench: build
	@cmake $(CMAKE_COMMON) -B build-bench -DCMAKE_BUILD_TYPE=Release -DBQ_SHELL=OFF -DBQ_BENCH=ON >/dev/null
	@cmake --build build-bench -j $(JOBS)
	@BENCH="$(BENCH)" bench/run.sh

build-fuzz: setup
	@cmake $(CMAKE_COMMON) -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang-19 \
	  -DCMAKE_CXX_COMPILER=clang++-19 -DBQ_SHELL=OFF -DBQ_FUZZ=ON -DBQ_SANITIZE=ON >/dev/null
	@cmake --build build-fuzz -j $(JOBS)

fuzz: build-fuzz
	@scripts/fuzz.sh $(FUZZ_TARGETS)

clean:
	rm -rf build build-test build-bench build-fuzz web/dist
