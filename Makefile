# Two entry points for a fresh Debian machine: `make run` and `make test`.
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 25
JOBS ?= $(shell nproc)

.PHONY: deps configure build run test test-sanitize fuzz package package-check format format-check size-check clean

deps:
	@scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_WERROR=ON

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# SERVICE=prosper runs the same demo on the Prosper face of the local marketplace. The marketplace lists
# the real loans of Lending Club's history in ../shared/real-data when it is there; LOANS=FILE lists those
# of another history file, LOANS=generated loans of its own making.
run: build
	@scripts/run-program "$(BUILD)" "$(SERVICE)" "$(LOANS)"

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# AddressSanitizer and UndefinedBehaviorSanitizer, warnings as errors.
test-sanitize: deps
	cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORVANE_SANITIZE=ON -DQUORVANE_WERROR=ON
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(SANITIZE_BUILD) && ASAN_OPTIONS=detect_leaks=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

# The libFuzzer targets under clang, each for FUZZ_SECONDS on a copy of its seed corpus, two at a time.
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_COMPILER=clang++ -DQUORVANE_FUZZ=ON \
	  $(if $(shell command -v ccache),-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target quorvane_fuzz
	FUZZ_JOBS=$(JOBS) tests/fuzz/run-fuzz $(FUZZ_BUILD) $(FUZZ_SECONDS)

# A Debian package of the program, the four tools and the help page (build/quorvane_<version>_<arch>.deb).
# Builds only what the package holds, in the same build directory as `make test`, so after it nothing is
# built again.
package: configure
	cmake --build $(BUILD) -j $(JOBS) --target quorvane_package_content
	cd $(BUILD) && cpack -G DEB

# Unpacks the package into a scratch folder (the system is not changed), checks what it installs, and
# runs lintian over it: any error or warning fails.
package-check: package
	packaging/package-check $(BUILD)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

# Fails when a source file differs from what .clang-format makes of it.
format-check: deps
	clang-format --dry-run --Werror $$(git ls-files '*.cpp' '*.h')

# Lists source files of 450 lines or more and functions of 80 lines or more, and the largest of each.
size-check: deps
	@scripts/size-check

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD)
