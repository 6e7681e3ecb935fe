# The front door. `make run` and `make test` install what is missing, build and run.
BUILD     ?= build
BUILD_SAN ?= build-san
BUILD_NOQT ?= build-noqt
BUILD_FUZZ ?= build-fuzz
BUILD_WIN ?= build-win
FUZZ_SECONDS ?= 300
JOBS      ?= $(shell nproc)
CMAKE_GEN := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")

.PHONY: all deps configure build run test fuzz bench bench-memory ci-extra format-check tidy \
  screenshots package package-check windows test-windows clean

all: build

deps:
	@scripts/install-deps

# The programs `make run` starts: the batch tool, the window and the simulated host. The test
# suites are built by `make test` only.
RUN_TARGETS := transorvida TransOrvidaAldrena velmora_simulador

configure: deps
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The main job on the bundled sample.
run: configure
	cmake --build $(BUILD) -j $(JOBS) --target $(RUN_TARGETS)
	scripts/run-sample $(BUILD)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The fuzz targets (fuzz/) built with clang under AddressSanitizer and UndefinedBehaviorSanitizer,
# each run for FUZZ_SECONDS on fuzz/corpus-work/; fails when one finds a crash.
fuzz: deps
	FUZZ_SECONDS=$(FUZZ_SECONDS) BUILD_FUZZ=$(BUILD_FUZZ) JOBS=$(JOBS) scripts/fuzz

# The benchmarks of bench/: exportar and importar next to xmllint, alternating, at the size of a
# synthetic district and grown ten and a hundred times; one table of times and peak memory.
bench: build
	bench/bench_all.sh --build $(BUILD)

# The memory benchmark of bench/: the peak memory of transorvida converting a 130 MB document
# (against xmllint's on it) and a 35 MB one; fails when a peak is out of bounds.
bench-memory: build
	bench/bench_memory.sh --build $(BUILD)

# The Debian package dist/transorvida_<version>_<arch>.deb, made by CPack from the Release build
# in $(BUILD) (what `make test` built is reused).
package: build
	cd $(BUILD) && cpack -G DEB
	rm -f dist/transorvida_*.deb
	mkdir -p dist
	cp $(BUILD)/transorvida_*.deb dist/

# The package checked: its desktop entry, metainfo and manual pages validated, lintian, and the
# programs run from the package unpacked into a temporary root.
package-check: package
	scripts/check-package dist/transorvida_*.deb

# What CI runs after `make test`: the formatting and static checks, the whole tree again
# (window included) under AddressSanitizer and UndefinedBehaviorSanitizer with warnings as
# errors, a build without Qt (a Qt include below app/ breaks it), and a one-minute smoke run
# of each fuzz target, and the Debian package built and checked.
ci-extra: format-check tidy
	cd $(BUILD_SAN) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan-suppressions.txt:print_suppressions=0 \
	  ctest --output-on-failure -j $(JOBS)
	@test -f $(BUILD_NOQT)/CMakeCache.txt || cmake -S . -B $(BUILD_NOQT) $(CMAKE_GEN) \
	  -DCMAKE_BUILD_TYPE=Release -DORVIDA_WITH_QT=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
	cmake --build $(BUILD_NOQT) -j $(JOBS)
	scripts/check-layers $(BUILD) $(BUILD_SAN) $(BUILD_NOQT)
	FUZZ_SECONDS=60 BUILD_FUZZ=$(BUILD_FUZZ) JOBS=$(JOBS) scripts/fuzz
	$(MAKE) package-check

# The Windows build in $(BUILD_WIN): MinGW-w64 and Wine installed when missing, Debian's libxml2
# cross-built once into $(BUILD_WIN)/deps, then the libraries, transorvida.exe,
# TransOrvidaAldrena.exe and the test programs, each a single statically linked executable, and
# the zip dist/TransOrvidaAldrena-<versión>-win64.zip.
WIN_PREFIX := $(CURDIR)/$(BUILD_WIN)/deps/prefix
WIN_TOOLCHAIN := $(CURDIR)/cmake/mingw-w64-x86_64.cmake
windows:
	@scripts/install-windows-deps
	@scripts/build-libxml2-windows $(CURDIR)/$(BUILD_WIN)/deps/work $(WIN_PREFIX) $(WIN_TOOLCHAIN)
	@test -f $(BUILD_WIN)/CMakeCache.txt || cmake -S . -B $(BUILD_WIN) $(CMAKE_GEN) \
	  -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=$(WIN_TOOLCHAIN) \
	  -DORVIDA_WINDOWS_PREFIX=$(WIN_PREFIX) -DCMAKE_PREFIX_PATH=$(WIN_PREFIX)
	cmake --build $(BUILD_WIN) -j $(JOBS)
	scripts/package-windows $(BUILD_WIN)

# The same GoogleTest suites and script checks as `make test`, run on the Windows build under
# Wine. The prefix is created once before the tests, and one Wine server serves them all.
test-windows: windows
	@test -d $(BUILD_WIN)/wineprefix || $(BUILD_WIN)/wine-run wineboot -i >/dev/null 2>&1
	@# A server left by the prefix's creation keeps running; otherwise one is started to stay.
	-@WINEPREFIX=$(CURDIR)/$(BUILD_WIN)/wineprefix wineserver -p 2>/dev/null
	@# Under Wine a test program now and then prints its list of tests and does not end, which
	@# stops CTest as a whole: the run is tried a second time, and a real failure fails twice.
	cd $(BUILD_WIN) && { ctest --output-on-failure -j $(JOBS) || \
	  ctest --output-on-failure -j $(JOBS); }; status=$$?; \
	  WINEPREFIX=$(CURDIR)/$(BUILD_WIN)/wineprefix wineserver -k; exit $$status

# Every C++ file as clang-format would write it.
format-check: deps
	git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror

# clang-tidy with the committed .clang-tidy over every source of ours, on a configured build.
# It reads the sanitizer build's compile commands (clang's), so it builds that tree first.
tidy: deps
	@test -f $(BUILD_SAN)/CMakeCache.txt || cmake -S . -B $(BUILD_SAN) $(CMAKE_GEN) \
	  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DORVIDA_SANITIZE=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
	cmake --build $(BUILD_SAN) -j $(JOBS)
	scripts/tidy $(BUILD_SAN)

# The README's pictures of the window, by hand and inside a host window, taken under Xvfb; and
# of the Windows window by hand, under Wine.
screenshots: build windows
	scripts/screenshots $(BUILD) $(BUILD_WIN)

clean:
	rm -rf $(BUILD) $(BUILD_SAN) $(BUILD_NOQT) $(BUILD_FUZZ) $(BUILD_WIN) dist
