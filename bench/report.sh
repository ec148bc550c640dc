#!/bin/bash
# Runs every benchmark program of the optimised tree once and prints one table of the goals in
# bench/goals.txt: each row's figure, its peer or limit, their ratio, the goal and whether it is met.
#
#   bench/report.sh [--runs N] [--min-time T] [--keep DIR] [--from DIR ...] [PROGRAM ...]
#
# --runs N      run the programs N times over and give each row's median ratio (default 1)
# --min-time T  Google Benchmark's --benchmark_min_time for each benchmark (default 0.05)
# --keep DIR    leave the JSON results in DIR (DIR/run-1, DIR/run-2, ...) instead of a temporary folder
# --from DIR    print the table of results kept before (a folder of PROGRAM.json files); may repeat
# PROGRAM       run only these programs (names as in build/release/bench), e.g. ruviv_scene_bench
# BENCH_DIR     the folder of the programs (default build/release/bench)
#
# Figures move with the machine's load: the ratios set a benchmark against its peer measured in the
# same run, and --runs takes the median. Exit status 1 when a program failed or a row could not be
# worked out, 2 on a usage error; missed goals are reported, not an error.
set -u
here=$(cd "$(dirname "$0")" && pwd)
bench_dir=${BENCH_DIR:-$here/../build/release/bench}
runs=1
min_time=0.05
keep=""
from=()
programs=()

usage() {
    sed -n '5p' "$0" | sed 's/^# *//' >&2
    exit 2
}

while [ $# -gt 0 ]; do
    case "$1" in
    --runs) [ $# -ge 2 ] || usage; runs=$2; shift 2 ;;
    --min-time) [ $# -ge 2 ] || usage; min_time=$2; shift 2 ;;
    --keep) [ $# -ge 2 ] || usage; keep=$2; shift 2 ;;
    --from) [ $# -ge 2 ] || usage; from+=("$2"); shift 2 ;;
    --help | -h) sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "report.sh: unknown option $1" >&2; usage ;;
    *) programs+=("$1"); shift ;;
    esac
done
case "$runs" in '' | *[!0-9]* | 0) echo "report.sh: --runs takes a positive count" >&2; usage ;; esac

if [ ${#from[@]} -gt 0 ]; then
    exec python3 "$here/report_table.py" "$here/goals.txt" "${from[@]}"
fi

if [ ${#programs[@]} -eq 0 ]; then
    for program in "$bench_dir"/*_bench; do
        [ -x "$program" ] && programs+=("$(basename "$program")")
    done
fi
if [ ${#programs[@]} -eq 0 ]; then
    echo "report.sh: no benchmark programs in $bench_dir (make all builds them)" >&2
    exit 1
fi

if [ -n "$keep" ]; then
    results=$keep
    mkdir -p "$results" || exit 1
else
    results=$(mktemp -d) || exit 1
    trap 'rm -rf "$results"' EXIT
fi

failed=0
folders=()
for run in $(seq 1 "$runs"); do
    folder=$results/run-$run
    mkdir -p "$folder" || exit 1
    folders+=("$folder")
    for name in "${programs[@]}"; do
        program=$bench_dir/$name
        if [ ! -x "$program" ]; then
            echo "report.sh: no program $program" >&2
            failed=1
            continue
        fi
        echo "run $run/$runs: $name" >&2
        if ! PIMLOX_NONINTERACTIVE=1 SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy \
            "$program" --benchmark_min_time="$min_time" --benchmark_out="$folder/$name.json" \
            --benchmark_out_format=json > "$folder/$name.log" 2>&1; then
            echo "report.sh: $name failed, see its last lines:" >&2
            tail -5 "$folder/$name.log" >&2
            rm -f "$folder/$name.json"
            failed=1
        fi
    done
done

python3 "$here/report_table.py" "$here/goals.txt" "${folders[@]}" || failed=1
exit $failed
