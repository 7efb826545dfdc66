# Two commands for a fresh machine: `make run` and `make test`.
BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_PARALLEL ?= 4
# The tree builds warning-free; the build that make test and CI use keeps it so.
WERROR     ?= ON
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=

.PHONY: run test test-asan test-tsan fuzz fuzz-build bench deps configure build format install

deps:
	@tools/install-deps.sh

$(BUILD)/build.ninja: CMakeLists.txt | deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXI_WERROR=$(WERROR) $(CMAKE_ARGS)

# A build folder configured before keeps following WERROR.
configure: deps $(BUILD)/build.ninja
	@grep -qx 'VEXI_WERROR:BOOL=$(WERROR)' $(BUILD)/CMakeCache.txt || \
	    cmake -S . -B $(BUILD) -DVEXI_WERROR=$(WERROR) >/dev/null

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@if [ -x $(BUILD)/shell/vexi-image ]; then $(BUILD)/shell/vexi-image; \
	else $(BUILD)/tools/vexi-selfcheck; fi

# Qt wants a private runtime folder; each run gets a fresh one.
RUNTIME = export XDG_RUNTIME_DIR=$$(mktemp -d) && chmod 700 $$XDG_RUNTIME_DIR &&

# The fuzz targets are built with clang here too (not run), so a tree that
# clang cannot build fails the tests instead of the next fuzzing run.
test: build fuzz-build
	cd $(BUILD) && $(RUNTIME) QT_QPA_PLATFORM=offscreen dbus-run-session -- \
	    ctest --output-on-failure -j $(JOBS)

test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVEXI_SANITIZE=ON $(CMAKE_ARGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && $(RUNTIME) QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 \
	    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 dbus-run-session -- \
	    ctest --output-on-failure -j $(JOBS) --timeout 1200

# ThreadSanitizer over the tests without windows (engines, model, pictures):
# Qt's own threads are not instrumented, so the window tests stay out.
test-tsan: deps
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXI_SANITIZE_THREAD=ON \
	    -DVEXI_BUILD_BENCH=OFF $(CMAKE_ARGS)
	cmake --build $(TSAN_BUILD) -j $(JOBS)
	cd $(TSAN_BUILD) && $(RUNTIME) QT_QPA_PLATFORM=offscreen TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$(CURDIR)/tools/tsan.supp \
	    ctest -L unit --output-on-failure -j $(JOBS) --timeout 1200

# Installs the program with its .desktop entry and icon (PREFIX, default
# /usr/local); make run does not need it.
PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# Fuzzing (not part of make test): every reader of outside data under
# libFuzzer with ASan and UBSan, FUZZ_SECONDS each, FUZZ_PARALLEL at a time;
# findings under $(FUZZ_BUILD)/findings/. FUZZ_TARGETS picks some of them.
fuzz-build: deps
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVEXI_FUZZ=ON -DVEXI_BUILD_BENCH=OFF \
	    -DVEXI_WERROR=$(WERROR) $(CMAKE_ARGS) >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target vexi_fuzz

fuzz: fuzz-build
	tools/run-fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_PARALLEL) $(FUZZ_TARGETS)

# Benchmarks: make bench (runs every benchmark binary under bench/).
bench: build
	@for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && "$$b"; done

format:
	find libs platform model shell processing analysis output tests bench tools \
	    \( -name '*.cpp' -o -name '*.h' \) 2>/dev/null | xargs -r clang-format -i
