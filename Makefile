# Fresh-machine entry points. `make run` installs, builds and runs Lumo; `make test` installs,
# builds and runs the whole test suite (plain build, then ASan+UBSan), phase by phase through
# scripts/test-phases, which prints each phase's wall time at the end.
JOBS ?= $(shell nproc)

.PHONY: deps build build-asan run test test-plain test-unit test-browser test-alone test-asan bench fuzz fuzz-pass fuzz-long clean

# scripts/test-phases installs once, as a phase of its own, and sets LUMO_DEPS_DONE for the rest.
deps:
	@[ -n "$(LUMO_DEPS_DONE)" ] || bash scripts/install-deps

# Line tables only (-g1): backtraces and sanitizer reports keep their files and lines, and the
# compiler skips the full debug information that made up about a third of the build's time.
DEBUG_INFO := -g1

# The benchmarks are programs to run by hand, not tests: `make bench` builds them (BENCH=ON) into
# the same tree, and the other targets leave them out, a sixth of the build's time.
BENCH ?= OFF

build: deps
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMO_BENCH=$(BENCH) \
	  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 $(DEBUG_INFO) -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 $(DEBUG_INFO) -DNDEBUG"
	cmake --build build -j $(JOBS)

# libstdc++ 12 offers <expected> only above the concepts level that clang 16 reports, although
# clang 16 has every feature the header uses (clang 14 lacks conditionally trivial destructors),
# so the level is raised for it.
CLANG_CXXFLAGS := -Wno-builtin-macro-redefined -U__cpp_concepts -D__cpp_concepts=202002L

# The sanitizer tree keeps its assertions but is optimised a little (-O1, as ASan's own guide
# suggests): at -O0 the renderer's live tests run several times slower than a user's build.
# It is clang's, and holds the fuzz targets too, their libraries instrumented for libFuzzer:
# one tree instead of two, and clang compiles it about a quarter faster than gcc. An older tree
# of gcc's is removed: CMake keeps a tree's first compiler.
build-asan: deps
	@if [ -f build-asan/CMakeCache.txt ] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang++-16$$' build-asan/CMakeCache.txt; then \
	  rm -rf build-asan; fi
	CXX=clang++-16 CC=clang-16 cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLUMO_SANITIZE=ON -DLUMO_FUZZ=ON -DLUMO_BENCH=OFF -DCMAKE_CXX_FLAGS="$(CLANG_CXXFLAGS)" \
	  -DCMAKE_CXX_FLAGS_DEBUG="-O1 $(DEBUG_INFO)" -DCMAKE_C_FLAGS_DEBUG="-O1 $(DEBUG_INFO)"
	cmake --build build-asan -j $(JOBS)

# The build assembles the demo set in build/demo; the program finds it in its resource folder
# beside build/bin, linked there (an older real folder in its place goes).
run: build
	rm -rf build/share/lumo/demo && mkdir -p build/share/lumo && ln -s ../../demo build/share/lumo/demo
	./build/bin/lumo

# LUMO_TESTS_STRICT: every program the tests use is installed and built here, so a test that
# would skip for a missing one fails instead. Most tests wait on windows, servers and clocks for
# much of their time: half as many again as there are processors run at once (on 8 they kept 3.4
# busy on average, on 2 under one). The page's tests in Chromium come after them, on their own:
# a browser starved by the other tests ran five times slower than on a quiet machine. The
# recordings labelled "alone" listen to real time: they run once the rest is done, at most four
# at a time.
TEST_JOBS ?= $(shell n=$$(nproc); echo $$(( n + (n + 1) / 2 )))
ALONE_JOBS ?= $(shell n=$$(nproc); echo $$(( n < 4 ? n : 4 )))
test-unit: build
	LUMO_TESTS_STRICT=1 ctest --test-dir build --output-on-failure -j $(TEST_JOBS) -LE 'alone|browser'
test-browser: build
	LUMO_TESTS_STRICT=1 ctest --test-dir build --output-on-failure -j $(JOBS) -L browser
test-alone: build
	LUMO_TESTS_STRICT=1 ctest --test-dir build --output-on-failure -j $(ALONE_JOBS) -L alone
test-plain: test-unit test-browser test-alone

# The plain run's timings let ctest start the longest tests first here too: a fresh tree has only
# the tests' stated costs, and a long test started last holds the whole run up. The tree leaves
# out the cases whose subject is pictures, timing, windows, processes or the page (lumo_tests'
# PLAIN_ONLY), and the "alone" recordings are not run again here: what they check is timing, and
# their bounds are a user's build's. clang's sanitizers name functions, and so match the leak
# suppressions, only when told where the symbolizer is.
SYMBOLIZER := $(shell command -v llvm-symbolizer-16 || command -v llvm-symbolizer)
test-asan: build-asan
	@if [ -f build/Testing/Temporary/CTestCostData.txt ] && ! [ -f build-asan/Testing/Temporary/CTestCostData.txt ]; then \
	  mkdir -p build-asan/Testing/Temporary && cp build/Testing/Temporary/CTestCostData.txt build-asan/Testing/Temporary/; fi
	LUMO_TESTS_STRICT=1 ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ASAN_SYMBOLIZER_PATH=$(SYMBOLIZER) UBSAN_SYMBOLIZER_PATH=$(SYMBOLIZER) \
	  ctest --test-dir build-asan --output-on-failure -j $(JOBS) -LE alone

test:
	@bash scripts/test-phases

# Every benchmark runs, also after one has failed; the failed ones are named at the end and
# fail the target.
bench:
	$(MAKE) --no-print-directory build BENCH=ON
	@failed=""; \
	for b in build/bin/bench_*; do [ -x "$$b" ] || continue; "$$b" || failed="$$failed $$b($$?)"; done; \
	for s in bench/page/*.mjs; do [ -f "$$s" ] || continue; node "$$s" || failed="$$failed $$s($$?)"; done; \
	if [ -n "$$failed" ]; then echo "failed benchmarks:$$failed"; exit 1; fi

# A long run fuzzes in a tree of its own, optimised (-O2) and without the tests, which it can keep
# while the others are rebuilt; the pass of `make test` runs in the sanitizer tree.
FUZZ_BUILD ?= build-fuzz

# Line tables only, as in the other trees.
fuzz: deps
	CXX=clang++-16 CC=clang-16 cmake -S . -B $(FUZZ_BUILD) -G Ninja -DLUMO_FUZZ=ON -DLUMO_TESTS=OFF -DLUMO_BENCH=OFF \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS="$(CLANG_CXXFLAGS)" \
	  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 $(DEBUG_INFO) -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 $(DEBUG_INFO) -DNDEBUG"
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target lumo_fuzz

# Every fuzz target side by side, FUZZ_JOBS at a time: the regression pass and 30 s of fuzzing
# each (fuzz-pass, part of `make test`), or FUZZ_SECONDS each (fuzz-long). See fuzz/README.md.
FUZZ_JOBS ?= $(JOBS)
FUZZ_SECONDS ?= 3600

fuzz-pass: build-asan
	FUZZ_JOBS=$(FUZZ_JOBS) bash fuzz/run pass build-asan

fuzz-long: fuzz
	FUZZ_JOBS=$(FUZZ_JOBS) bash fuzz/run long $(FUZZ_BUILD) $(FUZZ_SECONDS)

clean:
	rm -rf build build-asan build-fuzz
