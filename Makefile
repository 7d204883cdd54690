# The two commands of a fresh machine: `make run` and `make test`.
JOBS ?= $(shell nproc)
CMAKE_GEN := -G Ninja

.PHONY: run test setup build build-asan fuzz-smoke clean

setup:
	@bash scripts/setup

build: setup
	cmake -S . -B build $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build -j $(JOBS)

build-asan: setup
	cmake -S . -B build-asan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DARRAYMGR_SANITIZE=ON
	cmake --build build-asan -j $(JOBS)

run: build
	./build/app/arraymgr

# The screen-file reader under libFuzzer, seeded by the writer, and the server list files,
# seeded by a few files. A fixed seed and run count keep the runs the same on every machine;
# FUZZ_SECONDS still bounds each.
FUZZ_SECONDS ?= 60
FUZZ_RUNS ?= 300000
SERVER_FUZZ_RUNS ?= 200000
fuzz-smoke: setup
	cmake -S tests/fuzz -B build-fuzz $(CMAKE_GEN) -DCMAKE_CXX_COMPILER=clang++
	cmake --build build-fuzz -j $(JOBS)
	rm -rf build-fuzz/seeds build-fuzz/found && mkdir -p build-fuzz/seeds build-fuzz/found
	build-fuzz/screen_fuzz_seeds build-fuzz/seeds screens/*.scr
	cd build-fuzz && ./screen_fuzz -seed=1 -runs=$(FUZZ_RUNS) -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 \
	  -print_final_stats=1 found seeds
	rm -rf build-fuzz/server-seeds build-fuzz/server-found && mkdir -p build-fuzz/server-seeds build-fuzz/server-found
	cp tests/fuzz/server_list_seeds/* build-fuzz/server-seeds/
	cd build-fuzz && ./server_list_fuzz -seed=1 -runs=$(SERVER_FUZZ_RUNS) -max_total_time=$(FUZZ_SECONDS) -timeout=10 \
	  -rss_limit_mb=2048 -max_len=4096 -print_final_stats=1 server-found server-seeds

test: build build-asan fuzz-smoke
	ctest --test-dir build --output-on-failure -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir build-asan --output-on-failure -j $(JOBS)

clean:
	rm -rf build build-asan build-fuzz
