# Entry points: `make run` builds the optimised tree and starts the game, `make test` builds the
# sanitizer tree and runs every test, `make tsan` builds the test programs that hold tests labelled
# `threads` with ThreadSanitizer and runs those tests, `make bench` runs the benchmarks of the
# optimised tree, `make bench-report` runs them once and prints the table of their goals,
# `make bench-smoke` runs every benchmark program of the sanitizer tree once, whole, for the
# shortest time.
JOBS ?= $(shell nproc)
# Tests at a time: two more than the cores, as the program tests spend much of their time waiting on
# the wall clock and the network, which leaves a core idle when as many tests as cores run.
TEST_JOBS ?= $(shell echo $$(( $$(nproc) + 2 )))
# The compiler cache keys on paths relative to the checkout and ignores the build folder, so a clone
# of the same commit in another folder (as CI makes) finds what this one compiled.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := true
LAUNCHER := $(shell command -v ccache >/dev/null 2>&1 && echo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)

RELEASE_DIR := build/release
ASAN_DIR := build/asan
FUZZ_DIR := build/fuzz
# Undefined behaviour ends the run as a finding, as every other sanitizer report does.
FUZZ_FLAGS := -O1 -g -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined
# Seconds each fuzz target runs in `make fuzz-run`; FUZZ_JOBS (below) of them run at a time. By
# default the targets share FUZZ_BUDGET seconds of wall time (about 26 s a target on 15 cores), so on
# a machine with few cores each runs shorter, never below FUZZ_MIN_SECONDS nor above 30 (on 2 cores
# the minimum holds: 68 targets take about 340 s).
FUZZ_BUDGET ?= 120
FUZZ_MIN_SECONDS ?= 10
FUZZ_SECONDS ?= $(shell t=$$(ls $(FUZZ_DIR)/fuzz | grep -c _fuzz_); s=$$(( $(FUZZ_BUDGET) * $(FUZZ_JOBS) / (t > 0 ? t : 1) )); \
    echo $$(( s < $(FUZZ_MIN_SECONDS) ? $(FUZZ_MIN_SECONDS) : s > 30 ? 30 : s )))
# The mutation seed of every target in `make fuzz-run`: fixed, so a run explores the same inputs on
# every machine (a faster one only goes further down the same path) and a finding can be replayed.
# FUZZ_SEED=0 lets libFuzzer pick a new seed each run, for longer searches by hand.
FUZZ_SEED ?= 1
# Longest input a fuzz target is given: large enough to pass the readers' size checks.
FUZZ_MAX_LEN ?= 1048576
# The targets of readers with size limits, whose inputs grow to FUZZ_MAX_LEN at once (-len_control=0)
# instead of slowly from the largest seed, so the limits are tried within a short run.
FUZZ_FULL_LENGTH ?= ruviv_fuzz_PNGReader ruviv_fuzz_TGAReader ruviv_fuzz_BMPReader ruviv_fuzz_DDSReader \
    ruviv_fuzz_IFFReader ruviv_fuzz_JPGReader ruviv_fuzz_Inflate ruviv_fuzz_GzipFilter pimlox_fuzz_XMLFile \
    pimlox_fuzz_Localization platform_fuzz_WavSample ruviv_fuzz_FontFile pimlox_fuzz_MenuLayout \
    tool_fuzz_ruvvdump
SANITIZE := -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined
TSAN_DIR := build/tsan
TSAN := -fsanitize=thread -fno-omit-frame-pointer
# The sanitizer and fuzz trees keep line tables only: a report still names each frame's file and line,
# and the compiler writes a fraction of the debug information.
LINE_TABLES := -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1
# The sanitizer and fuzz trees compile each target's sources in unity batches (see CMakeLists.txt): the
# instrumented code of the headers a batch shares is generated once instead of once a source.
UNITY := -DPIMLOX_UNITY=ON

.PHONY: all run test tsan bench bench-report bench-smoke fuzz fuzz-run deps clean

all: $(RELEASE_DIR)/build.ninja
	cmake --build $(RELEASE_DIR) -j $(JOBS)

deps:
	./scripts/install-deps.sh

$(RELEASE_DIR)/build.ninja: | deps
	cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release $(LAUNCHER)

$(ASAN_DIR)/build.ninja: | deps
	cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug $(LAUNCHER) $(LINE_TABLES) $(UNITY) \
	    -DCMAKE_CXX_FLAGS="-O1 $(SANITIZE)" -DCMAKE_C_FLAGS="-O1 $(SANITIZE)" \
	    -DCMAKE_EXE_LINKER_FLAGS="$(SANITIZE)"

$(TSAN_DIR)/build.ninja: | deps
	cmake -S . -B $(TSAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug $(LAUNCHER) $(LINE_TABLES) $(UNITY) \
	    -DCMAKE_CXX_FLAGS="-O1 $(TSAN)" -DCMAKE_C_FLAGS="-O1 $(TSAN)" -DCMAKE_EXE_LINKER_FLAGS="$(TSAN)"

run: deps $(RELEASE_DIR)/build.ninja
	cmake --build $(RELEASE_DIR) -j $(JOBS) --target pimlox
	./$(RELEASE_DIR)/pimlox

test: deps $(ASAN_DIR)/build.ninja
	cmake --build $(ASAN_DIR) -j $(JOBS)
	cd $(ASAN_DIR) && PIMLOX_NONINTERACTIVE=1 \
	    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1 \
	    ctest --output-on-failure -j $(TEST_JOBS) --timeout 300

# Only the test programs that hold tests labelled `threads` are built. Mesa's software rasteriser runs
# on the calling thread (LP_NUM_THREADS=0): its own worker threads are not instrumented, so
# ThreadSanitizer would read their locking inside the driver as races.
tsan: deps $(TSAN_DIR)/build.ninja
	cmake --build $(TSAN_DIR) -j $(JOBS) --target pimlox_thread_tests
	cd $(TSAN_DIR) && PIMLOX_NONINTERACTIVE=1 LP_NUM_THREADS=0 \
	    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:allocator_may_return_null=1 \
	    ctest --output-on-failure -j $(TEST_JOBS) --timeout 300 --no-tests=error -L '^threads$$'

bench: deps $(RELEASE_DIR)/build.ninja
	cmake --build $(RELEASE_DIR) -j $(JOBS)
	@for b in $(RELEASE_DIR)/bench/*_bench; do echo "== $$b"; $$b --benchmark_min_time=0.01 || exit 1; done

# Every benchmark program of the optimised tree run once, and one table of the goals in
# bench/goals.txt: figure, peer or limit, ratio, goal and whether it is met. BENCH_REPORT_FLAGS
# passes options on (e.g. --runs 3 for medians; see bench/report.sh --help).
BENCH_REPORT_FLAGS ?=
bench-report: deps $(RELEASE_DIR)/build.ninja
	cmake --build $(RELEASE_DIR) -j $(JOBS)
	BENCH_DIR=$(RELEASE_DIR)/bench ./bench/report.sh $(BENCH_REPORT_FLAGS)

# Every benchmark program run whole under the sanitizers with the least measuring time, so a benchmark
# that crashes, leaks or fails its set-up fails CI; the figures themselves mean nothing here.
BENCH_SMOKE_MIN_TIME ?= 0.000001
bench-smoke: deps $(ASAN_DIR)/build.ninja
	cmake --build $(ASAN_DIR) -j $(JOBS)
	@start=$$(date +%s); for b in $(ASAN_DIR)/bench/*_bench; do echo "== $$b"; \
	    PIMLOX_NONINTERACTIVE=1 SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy \
	    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
	    $$b --benchmark_min_time=$(BENCH_SMOKE_MIN_TIME) > $$b.smoke.log 2>&1 \
	        || { tail -30 $$b.smoke.log; echo "$$b failed, see $$b.smoke.log"; exit 1; }; \
	    grep -q 'ERROR OCCURRED' $$b.smoke.log && { grep 'ERROR OCCURRED' $$b.smoke.log; exit 1; }; \
	done; echo "bench-smoke: every benchmark program ran whole in $$(( $$(date +%s) - start )) s"

# The libFuzzer targets of every reader of outside bytes, built by clang in their own tree.
fuzz: deps
	cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug $(LAUNCHER) $(LINE_TABLES) $(UNITY) -DPIMLOX_FUZZ=ON \
	    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	    -DCMAKE_CXX_FLAGS="$(FUZZ_FLAGS)" -DCMAKE_C_FLAGS="$(FUZZ_FLAGS)"
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzz_all

# Runs every fuzz target for FUZZ_SECONDS from its corpus folder, FUZZ_JOBS targets at a time, each
# with its own log (build/fuzz/<target>.log); the run fails when any target failed, after all ran.
# The database readers start from generated database files of both forms, the constants reader
# from the shipped file, the XML document reader from a small map document, the program source
# scan from a small program, the framework's readers from the files tests/fuzz/make_seeds.py makes,
# the lobby control and member packet readers also from the traffic of a real session that
# tests/fuzz/capture_net_seeds.py kept in tests/fuzz/seeds.
FUZZ_JOBS ?= $(shell nproc)
fuzz-run: fuzz
	@for t in $(FUZZ_DIR)/fuzz/*_fuzz_*; do mkdir -p $(FUZZ_DIR)/corpus/$$(basename $$t); done
	head -n 80 data/constants/constants.txt > $(FUZZ_DIR)/corpus/pimlox_fuzz_Constants/shipped-start.txt
	{ printf '\002'; cat data/assets_shaders.txt; } > $(FUZZ_DIR)/corpus/pimlox_fuzz_Manifest/shipped-shaders.txt
	@printf '%s' "<?xml version='1.0'?><map w='2'><layer name='a'><data>TWFuTWE=</data></layer><v>1 2</v></map>" \
	    > $(FUZZ_DIR)/corpus/pimlox_fuzz_XMLFile/seed.xml
	@printf '\001\001' > $(FUZZ_DIR)/corpus/pimlox_fuzz_UserSettings/seed.bin
	sed -n '/<Animations>/,/<\/Animations>/p' assets/animations/critter_moves.xml \
	    > $(FUZZ_DIR)/corpus/pimlox_fuzz_AnimationData/seed.xml
	cp tests/fuzz/CgDeclarationsSeed.glsl $(FUZZ_DIR)/corpus/platform_fuzz_CgDeclarations/seed.glsl
	@printf '\001\000\000\000\001\000\000\000a\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\001\000\000\000\000\000\000\000\000\000\000\000\001\000\000\000c\002\000\000\000\000\000\000\000' \
	    > $(FUZZ_DIR)/corpus/pimlox_fuzz_SecretLevelRecord/seed.sav
	@printf '\004\002\000\004\010\003\000\000\000\004\000\000\000w1_1\001\371\377\377\377\011\000\000\000' \
	    > $(FUZZ_DIR)/corpus/pimlox_fuzz_SteamFile/seed.bin
	cp tests/fuzz/SoundProjectSeed.xml $(FUZZ_DIR)/corpus/platform_fuzz_SoundProject/seed.xml
	cp data/content/menus/*.xml $(FUZZ_DIR)/corpus/pimlox_fuzz_MenuLayout/
	cp data/content/levelmen/*.xml $(FUZZ_DIR)/corpus/pimlox_fuzz_levelman_settings/
	cp data/content/totem/*.xml $(FUZZ_DIR)/corpus/pimlox_fuzz_totem_settings/
	@printf '\002\000\000\000A\000\000\000\000\000\000\000\000\000\012\000\000\000\024\000\000\000*\000\012\000\000\000\000\000\000\000\010\000\000\000\011\000\000\000' \
	    > $(FUZZ_DIR)/corpus/pimlox_fuzz_SpriteFont/seed.dat
	@printf '\001\002A\000\000\000\012\000\000\000\134\000\000\000X\000\000\000B\000\000\000' \
	    > $(FUZZ_DIR)/corpus/pimlox_fuzz_TextLayout/seed.txt
	@printf '\000\001\000\011\000\001\005\020\001\000\002\001\003\002\004\001\007\001\010\000\005\020\006\000' \
	    > $(FUZZ_DIR)/corpus/pimlox_fuzz_ServerWorld/seed.bin
	PIMLOX_NONINTERACTIVE=1 $(FUZZ_DIR)/fuzz_seeds $(FUZZ_DIR)/corpus/ruviv_fuzz_Binary \
	    $(FUZZ_DIR)/corpus/ruviv_fuzz_XML $(FUZZ_DIR)/corpus/ruviv_fuzz_Load
	PIMLOX_NONINTERACTIVE=1 $(FUZZ_DIR)/message_seeds $(FUZZ_DIR)/corpus/pimlox_fuzz_message_factory \
	    $(FUZZ_DIR)/corpus/pimlox_fuzz_steam_packet $(FUZZ_DIR)/corpus/pimlox_fuzz_photon_batch
	cp $(FUZZ_DIR)/corpus/pimlox_fuzz_message_factory/* $(FUZZ_DIR)/corpus/pimlox_fuzz_client_state/
	cp $(FUZZ_DIR)/corpus/pimlox_fuzz_message_factory/* $(FUZZ_DIR)/corpus/pimlox_fuzz_peer_events/
	cp $(FUZZ_DIR)/corpus/pimlox_fuzz_message_factory/* $(FUZZ_DIR)/corpus/pimlox_fuzz_trail_packets/
	@printf '\003\003\000\000\200\077\000\000\000\300\003\011\000\000\100\100\000\000\200\100\003\005\000\000\300\177\000\000\000\000\003\004\003\001\000\000\200\077\000\000\200\077' \
	    > $(FUZZ_DIR)/corpus/pimlox_fuzz_trail_packets/peer-trails.bin
	for f in $(FUZZ_DIR)/corpus/pimlox_fuzz_message_factory/*; do { printf '\014'; cat $$f; } \
	    > $(FUZZ_DIR)/corpus/pimlox_fuzz_peer_state/$$(basename $$f); done
	@printf '\003\000\000\000abc\014\000\000\000' > $(FUZZ_DIR)/corpus/pimlox_fuzz_ObjectId/seed.bin
	cp tests/fuzz/LobbyDirectorySeed.txt $(FUZZ_DIR)/corpus/platform_fuzz_lobby_directory/seed.txt
	@printf '\004\000\000\002\025\000\001\001\000\000\000\003\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\016\000\003\000\000\000\000\000\000\000\000hello\002\002\000\000\003\015\000\003\000\000\000\000\000\000\000\001side\003\004\001\000\003\001' \
	    > $(FUZZ_DIR)/corpus/platform_fuzz_steam_session/join-and-packets.bin
	@printf '\000\001\0011\000\007\000\000\000\000\000\000\000\001xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\000\001\000\012\000\010\000\000\000\000\000\000\000\000y\002\006\003\000\003\310' \
	    > $(FUZZ_DIR)/corpus/platform_fuzz_steam_session/stranger.bin
	@printf '\011123456789friend 42\012' \
	    > $(FUZZ_DIR)/corpus/platform_fuzz_invitation/good.bin
	@printf '\00277friend 7\012' \
	    > $(FUZZ_DIR)/corpus/platform_fuzz_invitation/own.bin
	@printf '\00212friend \012' \
	    > $(FUZZ_DIR)/corpus/platform_fuzz_invitation/bad.bin
	@printf '\002\011\000\000\000\000\000\000\000\001\001\007\000\000\000\000\000\000\000\016127.0.0.1:5000' \
	    > $(FUZZ_DIR)/corpus/platform_fuzz_lobby_control/enter.bin
	for f in $(FUZZ_DIR)/corpus/pimlox_fuzz_message_factory/*; do { printf '\000\000\000\000\000\000\000\050\100'; \
	    cat $$f; } > $(FUZZ_DIR)/corpus/pimlox_fuzz_steam_packet/$$(basename $$f); done
	cp tests/fuzz/seeds/platform_fuzz_lobby_control/* $(FUZZ_DIR)/corpus/platform_fuzz_lobby_control/
	cp tests/fuzz/seeds/pimlox_fuzz_steam_packet/* $(FUZZ_DIR)/corpus/pimlox_fuzz_steam_packet/
	cp tests/fuzz/LeaderboardAttachmentSeed.bin $(FUZZ_DIR)/corpus/pimlox_fuzz_LeaderboardAttachment/ && cp tests/fuzz/SteamStatsSeed* $(FUZZ_DIR)/corpus/platform_fuzz_SteamStats/
	for f in data/content/levels/chunks/*.tmx tests/data/levels/*.tmx; do \
	    if [ -f "$$f" ]; then cp "$$f" $(FUZZ_DIR)/corpus/pimlox_fuzz_ChunkMap/; fi; done
	@printf '\003\002\001\000\000\000\000\000\000\000\001\000\000\000\003\000\000\000\001\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\001\000\000\000\002\000\000\000\000\000\000\000\001\000\000\000\001\000\000\000\002\001\000\000\377\002\000\000\000\003\000\000\000\001\000\377\000\000\000\377\000\000\000\001\000' \
	    > $(FUZZ_DIR)/corpus/pimlox_fuzz_ChunkCompanion/seed.bin
	@printf 'fuzz_level.TXT\000chunks/w0_limbo.tmx\n\nab\nchunks/w1_1_a.tmx\r\nchunks/../x.tmx' \
	    > $(FUZZ_DIR)/corpus/pimlox_fuzz_LevelEntries/seed.txt
	@printf '\000\001\002\000\000\001\001\000\000\003\001\000\004\001\000\002\003\001\000\000\001' \
	    > $(FUZZ_DIR)/corpus/pimlox_fuzz_LevelObjectRequests/seed.bin
	/usr/bin/python3 tests/fuzz/make_seeds.py $(FUZZ_DIR)/corpus
	cp $(FUZZ_DIR)/corpus/ruviv_fuzz_Binary/* $(FUZZ_DIR)/corpus/ruviv_fuzz_XML/* $(FUZZ_DIR)/corpus/tool_fuzz_ruvvdump/
	cp tests/data/collada/*.dae $(FUZZ_DIR)/corpus/ruviv_fuzz_Collada/
	for f in tests/data/collada/corpus/*.dae; do cp $$f $(FUZZ_DIR)/corpus/ruviv_fuzz_Collada/exporter-$$(basename $$f); done
	cp tests/data/collada/older*.dae $(FUZZ_DIR)/corpus/ruviv_fuzz_ColladaOlder/
	printf 'v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nvn 0 0 1\nvt 0 0\nvt 1 1\nf 1/1/1 2/2/1 4/2/1 3/1/1\n' > $(FUZZ_DIR)/quad.obj
	assimp export $(FUZZ_DIR)/quad.obj $(FUZZ_DIR)/corpus/ruviv_fuzz_Collada/exported-quad.dae > /dev/null
	cp data/content/levels/chunks/*.tmx tests/data/levels/tiled_*.tmx $(FUZZ_DIR)/corpus/pimlox_fuzz_ChunkCompiler/
	cp tests/data/menus/*.xml $(FUZZ_DIR)/corpus/pimlox_fuzz_MenuLayout/
	cp data/content/decorationsets/*.txt $(FUZZ_DIR)/corpus/pimlox_fuzz_DecorationSet/
	cp data/content/menus/*.xml $(FUZZ_DIR)/corpus/pimlox_fuzz_MenuLayout/
	@start=$$(date +%s); rm -f $(FUZZ_DIR)/failed-targets; \
	ls $(FUZZ_DIR)/fuzz/*_fuzz_* | xargs -P $(FUZZ_JOBS) -I{} sh -c 'name=$$(basename {}); \
	    log=$(FUZZ_DIR)/$$name.log; \
	    if PIMLOX_NONINTERACTIVE=1 {} -max_total_time=$(FUZZ_SECONDS) -max_len=$(FUZZ_MAX_LEN) -rss_limit_mb=2048 \
	        -seed=$(FUZZ_SEED) -artifact_prefix=$(FUZZ_DIR)/$$name- \
	        -timeout=10 -print_final_stats=1 $$([ -f tests/fuzz/$$name.dict ] && echo -dict=tests/fuzz/$$name.dict) \
	        $$(case " $(FUZZ_FULL_LENGTH) " in *" $$name "*) echo -len_control=0;; esac) \
	        $(FUZZ_DIR)/corpus/$$name > $$log 2>&1; then \
	        echo "== $$name passed: $$(grep -m1 stat::number_of_executed_units $$log)"; \
	    else tail -30 $$log; echo "== $$name FAILED, see $$log"; echo $$name >> $(FUZZ_DIR)/failed-targets; exit 1; fi' \
	    || { for name in $$(cat $(FUZZ_DIR)/failed-targets); do echo "== $$name FAILED:"; \
	        grep -m3 -E "ERROR|SUMMARY|runtime error|Test unit written" $(FUZZ_DIR)/$$name.log; done; \
	        echo "fuzz-run: a target failed (seed $(FUZZ_SEED))"; exit 1; }; \
	echo "fuzz-run: every target ran $(FUZZ_SECONDS) s, $(FUZZ_JOBS) at a time, in $$(( $$(date +%s) - start )) s"

clean:
	rm -rf build
