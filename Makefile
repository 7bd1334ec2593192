# The two commands of the README: `make run` and `make test`.
BUILD       ?= build
BUILD_ASAN  ?= build-asan
BUILD_FUZZ  ?= build-fuzz
JOBS        ?= $(shell nproc)
CMAKE_FLAGS ?=
FUZZ_SECONDS ?= 60
PREFIX      ?= /usr/local

.PHONY: all deps deps-player configure configure-tests build run test test-asan test-program-asan fuzz demo bench clean format \
        install package

all: build

# The developer's packages (tests, benchmarks, sanitizers, asset tools) and
# the player's alone (building and playing the game).
deps:
	@scripts/install-deps dev

deps-player:
	@scripts/install-deps player

# A new build/ starts without the tests, so that playing needs no GoogleTest;
# `make test` turns them on, and they stay on: `make run` on that build/ still
# builds only the game's own targets.
$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DBUILD_TESTING=OFF $(CMAKE_FLAGS)

configure: deps $(BUILD)/build.ninja

configure-tests: deps
	@grep -qs '^BUILD_TESTING:BOOL=ON$$' $(BUILD)/CMakeCache.txt || \
	  cmake -S . -B $(BUILD) -G Ninja -DBUILD_TESTING=ON $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The program, its libraries and its assets; no tests, benchmarks or tools.
run: deps-player
	@$(MAKE) -s --no-print-directory $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target player
	@scripts/run-game $(BUILD)/bin/beatwick $(ARGS)

# The tests against a real X server run once, after the others: each waits
# for the events it needs (a window mapped, the focus taken), never retries.
test: configure-tests
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300 -LE x11
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300 -L x11

# The unit tests once more under AddressSanitizer and UndefinedBehaviorSanitizer
# (the runs of the real program, headless or in an X server, are left to `make test`).
test-asan: deps
	cmake -S . -B $(BUILD_ASAN) -G Ninja -DBEATWICK_SANITIZE=ON -DBEATWICK_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD_ASAN) -j $(JOBS)
	cd $(BUILD_ASAN) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan-system.supp:print_suppressions=0 \
	  ctest --output-on-failure -j $(JOBS) --timeout 600 -LE 'e2e|x11'

# The whole program under the same sanitizers, leaks included: a track played
# to its end and the credits, then a window closed mid-track.
test-program-asan: deps
	cmake -S . -B $(BUILD_ASAN) -G Ninja -DBEATWICK_SANITIZE=ON -DBEATWICK_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD_ASAN) -j $(JOBS) --target player autoplay
	scripts/run-sanitized $(BUILD_ASAN)

# Every parser of outside input under libFuzzer for FUZZ_SECONDS each.
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(BUILD_FUZZ) -G Ninja -DBEATWICK_FUZZ=ON \
	  -DBEATWICK_SANITIZE=ON -DBEATWICK_BENCH=OFF -DBUILD_TESTING=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD_FUZZ) -j $(JOBS) --target beatwick_fuzzers
	scripts/run-fuzzers $(BUILD_FUZZ) $(FUZZ_SECONDS)

# The game as a player installs it, under PREFIX (and DESTDIR for a staged tree).
install: deps-player
	@$(MAKE) -s --no-print-directory $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target player
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# A .deb of the game in $(BUILD)/, its dependencies found by dpkg-shlibdeps.
package: deps-player
	@scripts/install-deps package
	@$(MAKE) -s --no-print-directory $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target player
	cd $(BUILD) && cpack -G DEB

demo: deps-player
	@$(MAKE) -s --no-print-directory $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target player autoplay
	scripts/demo $(BUILD)

bench: deps
	cmake -S . -B $(BUILD) -G Ninja -DBEATWICK_BENCH=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)
	scripts/run-benchmarks $(BUILD)

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

# Every C++ file as clang-format writes it, and the game, the library, the
# device and the tools through clang-tidy's baseline (.clang-tidy).
lint: configure-tests
	git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
	run-clang-tidy -p $(BUILD) -j $(JOBS) -quiet '$(CURDIR)/(device|framework|game|tools)/' > $(BUILD)/lint.log 2>&1 || \
	  { grep -E '(warning|error):' $(BUILD)/lint.log; echo "lint: see $(BUILD)/lint.log" >&2; exit 1; }

clean:
	rm -rf $(BUILD) $(BUILD_ASAN) $(BUILD_FUZZ)
