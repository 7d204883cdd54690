# The two commands of a fresh machine: `make run` and `make test`.
JOBS ?= $(shell nproc)
CMAKE_GEN := -G Ninja

.PHONY: run password picture test setup build build-asan fuzz-smoke clean

setup:
	@bash scripts/setup

build: setup
	cmake -S . -B build $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DARRAYMGR_SYSTEM_DIR=system
	cmake --build build -j $(JOBS)

build-asan: setup
	cmake -S . -B build-asan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DARRAYMGR_SANITIZE=ON -DARRAYMGR_SYSTEM_DIR=system
	cmake --build build-asan -j $(JOBS)

# arraymgr's system directory, where the password file lives (in its drivers/etc): "system"
# in the program's folder, build/app/system, for `make run`, `make test` and `make password`
# alike. The program's folder gets a SERVER.DES with the local server.
SYSTEM_DIR := $(CURDIR)/build/app/system

run: build
	mkdir -p $(SYSTEM_DIR) && chmod 700 $(SYSTEM_DIR)
	test -e build/app/SERVER.DES || printf '1\nLocal_Serv 00 LOCAL\n' > build/app/SERVER.DES
	./build/app/arraymgr

# Asks twice for the password of all access and writes it owner-only.
password:
	@bash scripts/set-password $(SYSTEM_DIR)

# The README's picture of the main window, drawn by the headless display over a simulated
# machine with a RAID 5 and a hot spare.
picture: build
	ARRAYMGR_PICTURE=$(CURDIR)/docs/main_window.png build/tests/shell/shell_tests --gtest_filter='MainWindowPictureTest.*'

# The screen-file reader under libFuzzer, seeded by the writer; machine.txt's
# parse(format(x)) == x, seeded by the formatter; the remote line's reading of what it
# receives, seeded by its frame encoder; the server list files, seeded by a few files; and the
# remote server list's files, NETNAME.LST and modems.ini, briefly (a few seconds each), seeded
# by a writer of both. A fixed seed and run count keep each run the same on every machine;
# FUZZ_SECONDS still bounds it.
FUZZ_SECONDS ?= 60
FUZZ_RUNS ?= 300000
MACHINE_FUZZ_RUNS ?= 50000
REMOTE_FUZZ_RUNS ?= 200000
SERVER_FUZZ_RUNS ?= 200000
NETNAME_FUZZ_RUNS ?= 20000
MODEMS_FUZZ_RUNS ?= 15000
TEXT_FUZZ_RUNS ?= 100000
fuzz-smoke: build
	cmake -S tests/fuzz -B build-fuzz $(CMAKE_GEN) -DCMAKE_CXX_COMPILER=clang++
	cmake --build build-fuzz -j $(JOBS)
	rm -rf build-fuzz/seeds build-fuzz/found && mkdir -p build-fuzz/seeds build-fuzz/found
	build-fuzz/screen_fuzz_seeds build-fuzz/seeds screens/*.scr build/screens/*_bitmaps.scr
	cd build-fuzz && ./screen_fuzz -seed=1 -runs=$(FUZZ_RUNS) -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 \
	  -print_final_stats=1 found seeds
	rm -rf build-fuzz/machine-seeds build-fuzz/machine-found && mkdir -p build-fuzz/machine-seeds build-fuzz/machine-found
	build-fuzz/machine_description_fuzz_seeds build-fuzz/machine-seeds
	cd build-fuzz && ./machine_description_fuzz -seed=1 -runs=$(MACHINE_FUZZ_RUNS) -max_total_time=$(FUZZ_SECONDS) -timeout=10 \
	  -rss_limit_mb=2048 -dict=../tests/fuzz/machine_description.dict -print_final_stats=1 machine-found machine-seeds
	rm -rf build-fuzz/remote-seeds build-fuzz/remote-found && mkdir -p build-fuzz/remote-seeds build-fuzz/remote-found
	build-fuzz/remote_line_fuzz_seeds build-fuzz/remote-seeds
	cd build-fuzz && ./remote_line_fuzz -seed=1 -runs=$(REMOTE_FUZZ_RUNS) -max_total_time=$(FUZZ_SECONDS) -timeout=10 \
	  -max_len=24000 -rss_limit_mb=2048 -print_final_stats=1 remote-found remote-seeds
	rm -rf build-fuzz/server-seeds build-fuzz/server-found && mkdir -p build-fuzz/server-seeds build-fuzz/server-found
	cp tests/fuzz/server_list_seeds/* build-fuzz/server-seeds/
	cd build-fuzz && ./server_list_fuzz -seed=1 -runs=$(SERVER_FUZZ_RUNS) -max_total_time=$(FUZZ_SECONDS) -timeout=10 \
	  -rss_limit_mb=2048 -max_len=4096 -print_final_stats=1 server-found server-seeds
	rm -rf build-fuzz/netname-seeds build-fuzz/netname-found build-fuzz/modems-seeds build-fuzz/modems-found
	mkdir -p build-fuzz/netname-seeds build-fuzz/netname-found build-fuzz/modems-seeds build-fuzz/modems-found
	build-fuzz/remote_files_fuzz_seeds build-fuzz/netname-seeds build-fuzz/modems-seeds
	cd build-fuzz && ./netname_fuzz -seed=1 -runs=$(NETNAME_FUZZ_RUNS) -max_total_time=$(FUZZ_SECONDS) -timeout=10 \
	  -max_len=4096 -rss_limit_mb=2048 -print_final_stats=1 netname-found netname-seeds
	cd build-fuzz && ./modems_ini_fuzz -seed=1 -runs=$(MODEMS_FUZZ_RUNS) -max_total_time=$(FUZZ_SECONDS) -timeout=10 \
	  -max_len=4096 -rss_limit_mb=2048 -print_final_stats=1 modems-found modems-seeds
	rm -rf build-fuzz/text-found && mkdir -p build-fuzz/text-found
	cd build-fuzz && ./text_lines_fuzz -seed=1 -runs=$(TEXT_FUZZ_RUNS) -max_total_time=$(FUZZ_SECONDS) -timeout=10 \
	  -max_len=4096 -rss_limit_mb=2048 -print_final_stats=1 text-found

test: build build-asan fuzz-smoke
	ctest --test-dir build --output-on-failure -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir build-asan --output-on-failure -j $(JOBS)

clean:
	rm -rf build build-asan build-fuzz
