# The two set-up commands: `make run` and `make test`. Both install what is missing first.
# `make lint` runs the static checks (layout, clang-tidy, the UI's type check); `make format` fixes the layout.
# `make asan` runs the suites that need no display under AddressSanitizer and UndefinedBehaviorSanitizer
# (in build-asan/), `make tsan` the tracker, desktop and shell suites under ThreadSanitizer (in build-tsan/).
# `make bench` runs every benchmark and closes with each figure beside its goal (scripts/bench says more).
BUILD_DIR ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
WERROR ?= $(or $(OSTREL_WERROR),OFF)
# Debug information of the plain build: full by default; CI asks for line tables only (-g1), the same code
# in a third less compile time.
DEBUG_INFO ?= $(or $(OSTREL_DEBUG_INFO),-g)

.PHONY: all bootstrap configure build run test asan tsan bench lint format clean

all: build

bootstrap:
	@scripts/bootstrap

configure: bootstrap
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTREL_WERROR=$(WERROR) \
	  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 $(DEBUG_INFO) -DNDEBUG" >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# Running needs the program and the interface it embeds, not the test programs.
run: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target ostrel
	@scripts/run

test: build
	@scripts/test

asan: bootstrap
	@JOBS=$(JOBS) OSTREL_WERROR=$(WERROR) scripts/test-sanitizers asan-ubsan

tsan: bootstrap
	@JOBS=$(JOBS) OSTREL_WERROR=$(WERROR) scripts/test-sanitizers tsan

bench: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target benchmarks ostrel
	@BUILD_DIR=$(BUILD_DIR) scripts/bench

lint: configure
	@BUILD_DIR=$(BUILD_DIR) JOBS=$(JOBS) scripts/lint

format: bootstrap
	@scripts/format

clean:
	rm -rf $(BUILD_DIR) build-asan build-tsan
