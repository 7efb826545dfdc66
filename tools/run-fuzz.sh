#!/bin/sh
# Runs every fuzz target of a fuzz build for a while, a few at a time.
#   tools/run-fuzz.sh BUILD SECONDS PARALLEL [TARGET...]
# Seeds come from the program's own writers (vexi_fuzz_seeds); the corpus
# grows under BUILD/corpus/<target>/, findings land in BUILD/findings/<target>/
# with a log per target in BUILD/findings/<target>.log.
set -eu
if [ "$1" = "--one" ]; then
    # One target: tools/run-fuzz.sh --one BUILD SECONDS TARGET
    build=$2 seconds=$3 t=$4
    mkdir -p "$build/corpus/$t" "$build/findings/$t"
    # A reader may take its time on a large picture, but not ten seconds;
    # a file of at most 64 KB may not make it allocate gigabytes.
    ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    QT_QPA_PLATFORM=offscreen \
        "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
        -malloc_limit_mb=2048 -max_len=65536 -print_final_stats=1 \
        -artifact_prefix="$build/findings/$t/" "$build/corpus/$t" "$build/seeds/$t" \
        >"$build/findings/$t.log" 2>&1 || true
    n=$(find "$build/findings/$t" -type f | wc -l)
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/findings/$t.log")
    echo "fuzz_$t: ${runs:-0} runs, $n finding(s) (log: $build/findings/$t.log)"
    exit 0
fi

build=$1
seconds=$2
parallel=$3
shift 3
targets=${*:-"fits sbig unknown bmp pcx dcx tga jpeg png tiff psd psp sgi pnm undo settings cards scanner expression"}

"$build/tests/fuzz/vexi_fuzz_seeds" "$build/seeds"
mkdir -p "$build/corpus" "$build/findings"
for t in $targets; do echo "$t"; done | xargs -P "$parallel" -I{} "$0" --one "$build" "$seconds" {}
total=$(find "$build/findings" -mindepth 2 -type f | wc -l)
echo "findings: $total under $build/findings/"
[ "$total" -eq 0 ]
