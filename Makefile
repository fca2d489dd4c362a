# The two commands a new user needs: `make run` and `make test`.
BUILD ?= build
SANITIZE_BUILD ?= build-asan
BUILD_TYPE ?= RelWithDebInfo
FUZZ_SECONDS ?= 60
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
# CI stops on any warning; a developer's build only shows them.
WERROR ?= $(if $(filter true,$(CI)),ON,OFF)
XVFB = xvfb-run -a -s "-screen 0 1280x1024x24"
# Rebuilds are much faster through ccache where it is installed; nothing needs it.
LAUNCHER := $(shell command -v ccache 2>/dev/null)
CMAKE_LAUNCHER = $(if $(LAUNCHER),-DCMAKE_CXX_COMPILER_LAUNCHER=$(LAUNCHER))

.PHONY: all deps configure build run test test-stress test-sanitize bench fuzz format clean install deb

all: build

deps:
	@bash scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DTS_WERROR=$(WERROR) $(CMAKE_LAUNCHER) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/src/app/tolvarsecrets $(ARGS)

# Qt tests run on the offscreen platform; the X11 tests need a real X server,
# so the whole suite runs under Xvfb.
test: build
	cd $(BUILD) && $(XVFB) ctest --output-on-failure -j $(JOBS)

# Twice as many tests at a time as there are cores, each up to three times until it fails: a
# test that waits on timing instead of on its event shows here. Long; not part of CI.
STRESS_JOBS ?= $(shell echo $$(( $$(nproc) * 2 )))
test-stress: build
	cd $(BUILD) && $(XVFB) ctest --output-on-failure -j $(STRESS_JOBS) --repeat until-fail:3

# The whole tree (libraries, program, tvlcli, tests) built with AddressSanitizer and
# UndefinedBehaviorSanitizer in its own folder, and the whole suite run that way.
test-sanitize: deps
	@cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTS_SANITIZE=ON $(CMAKE_LAUNCHER) \
	  -DTS_BUILD_BENCH=OFF -DTS_WERROR=$(WERROR) >/dev/null
	@cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(SANITIZE_BUILD) && $(XVFB) ctest --output-on-failure -j $(JOBS)

bench: deps
	@cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_LAUNCHER) >/dev/null
	@cmake --build build-bench -j $(JOBS) --target benchmarks
	@for b in build-bench/bench/bench_*; do [ -f "$$b" ] && [ -x "$$b" ] || continue; "$$b" || exit 1; done

fuzz: deps
	@CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTS_BUILD_FUZZERS=ON -DTS_BUILD_BENCH=OFF >/dev/null
	@cmake --build build-fuzz -j $(JOBS) --target fuzzers
	@for f in build-fuzz/fuzz/fuzz_*; do \
	  [ -f "$$f" ] && [ -x "$$f" ] || continue; \
	  corpus=fuzz/corpus-$$(basename $$f); mkdir -p $$corpus; \
	  echo "== $$f for $(FUZZ_SECONDS) s"; \
	  seeds=fuzz/seeds/$$(basename $$f); [ -d $$seeds ] || seeds=; \
	  "$$f" -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 $$corpus $$seeds || exit 1; \
	done

# Into PREFIX (under DESTDIR when given). A direct install refreshes the desktop's caches
# itself, which the package's triggers do for make deb.
install: configure
	@cmake --build $(BUILD) -j $(JOBS) --target installables
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"
	@if [ -z "$(DESTDIR)" ]; then \
	  share="$(PREFIX)/share"; \
	  ! command -v update-mime-database >/dev/null || update-mime-database "$$share/mime"; \
	  ! command -v update-desktop-database >/dev/null || update-desktop-database -q "$$share/applications"; \
	  ! command -v gtk-update-icon-cache >/dev/null || [ ! -f "$$share/icons/hicolor/index.theme" ] || \
	    gtk-update-icon-cache -q -t "$$share/icons/hicolor"; \
	fi

# The Debian package, $(BUILD)/tolvarsecrets_<version>_<arch>.deb.
deb: configure
	@cmake --build $(BUILD) -j $(JOBS) --target installables
	cd $(BUILD) && cpack -G DEB

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) build-bench build-fuzz
