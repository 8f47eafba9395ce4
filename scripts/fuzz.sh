#!/bin/sh
# Builds the libFuzzer targets of fuzz/ in build-fuzz (clang) and runs each for
# SECONDS (default 60) on a copy of its seed corpus. Fails when any target finds a
# crash; the input that caused it is left in build-fuzz/findings/<target>/.
set -eu
cd "$(dirname "$0")/.."
. scripts/packages.sh

seconds=${1:-60}
targets="program machine_paths assembler disassembler pack_reader project_file link_record key_script command_line pack_extract settings font_file compiler state_reader"

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DORV_FUZZ=ON -DORV_WERROR=ON -DORV_BUILD_GUI=OFF -DORV_BUILD_TESTS=OFF -DORV_BUILD_BENCH=OFF >/dev/null
# shellcheck disable=SC2086
ninja -C build-fuzz -j2 $(for t in $targets; do printf '%s_fuzz ' "$t"; done)

failed=""
for target in $targets; do
    work=build-fuzz/corpus-run/$target
    findings=build-fuzz/findings/$target
    rm -rf "$work" "$findings"
    mkdir -p "$work" "$findings"
    if [ -d fuzz/corpus/"$target" ]; then cp fuzz/corpus/"$target"/* "$work"/; fi
    # The example programs are the assembler's and the compiler's seeds.
    if [ "$target" = assembler ]; then cp examples/*.s "$work"/; fi
    if [ "$target" = compiler ]; then cp examples/*.c "$work"/; fi
    echo "== $target: $seconds s"
    if ! UBSAN_OPTIONS=print_stacktrace=1 build-fuzz/bin/"$target"_fuzz \
        -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$findings"/ "$work" >build-fuzz/"$target".log 2>&1; then
        tail -n 60 build-fuzz/"$target".log
        failed="$failed $target"
    fi
    grep -E '^(stat::number_of_executed_units|stat::average_exec_per_sec|Done )' \
        build-fuzz/"$target".log || true
done

if [ -n "$failed" ]; then
    echo "Fuzzing found crashes in:$failed (inputs in build-fuzz/findings/)"
    exit 1
fi
echo "Fuzzing found nothing."
