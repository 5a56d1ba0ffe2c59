# The two commands of the README, plus the sanitizer runs CI uses.
JOBS ?= $(shell nproc)
PRESET ?= default

.PHONY: all deps build test test-browser test-asan test-tsan fuzz demo bench clean

all: build

deps:
	@scripts/install-deps

build: deps
	@cmake --preset $(PRESET) >/dev/null
	@cmake --build --preset $(PRESET) -j $(JOBS)

test: PRESET = default
# The data-access tests run against a real PostgreSQL server started around the suite (scripts/with-postgres).
test: build
	@scripts/with-postgres ctest --preset $(PRESET) -j $(JOBS)

# The browser tests alone: headless Chromium against the demonstration application and the contacts example.
test-browser: PRESET = default
test-browser: build
	@tests/browser/run build/$(PRESET)/demo/korvella-demo build/$(PRESET)/tests/korvella-contacts

# Sanitizer runs of the platform, server, forms, content, host, data and design-time tests (the data tests beside a
# private PostgreSQL server).
SANITIZED_PROGRAMS ?= test_rtl test_graphics test_classes test_controls test_web test_xml test_core test_server test_forms test_controls_lib test_content test_host test_data test_db test_ide test_design
SANITIZED_TESTS = $(subst $(eval) ,|,$(strip $(SANITIZED_PROGRAMS)))

test-asan: deps
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan -j $(JOBS) --target $(SANITIZED_PROGRAMS)
	@ASAN_OPTIONS=detect_leaks=1 scripts/with-postgres ctest --preset asan -j $(JOBS) -R '^($(SANITIZED_TESTS))\.'

test-tsan: deps
	@cmake --preset tsan >/dev/null
	@cmake --build --preset tsan -j $(JOBS) --target $(SANITIZED_PROGRAMS)
	@scripts/with-postgres ctest --preset tsan -j $(JOBS) -R '^($(SANITIZED_TESTS))\.'

fuzz: deps
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz -j $(JOBS) --target fuzzers
	@scripts/run-fuzzers build/fuzz

# The demonstration application on http://127.0.0.1:8888/; Ctrl+C stops it.
demo: PRESET = default
demo: build
	@build/$(PRESET)/demo/korvella-demo

bench: PRESET = default
bench: build
	@for b in build/default/bench/bench_*; do echo "== $$b"; $$b; done

clean:
	rm -rf build
