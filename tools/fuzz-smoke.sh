#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang under AddressSanitizer and UndefinedBehaviorSanitizer
# (in build-fuzz) and runs each for the given number of seconds (default 30); the readers of
# the program's own files (settings, support data, fonts, scripts, phonebook) get a fifth of that
# (at least 2 s), started from their seeds: they take a few seconds to cover what they reach.
# KOLVANE_BUILD_JOBS=N limits the compile jobs.
# Without clang's libFuzzer runtime it says so and succeeds: there is nothing to run.
set -euo pipefail
cd "$(dirname "$0")/.."
secs="${1:-30}"
dir="${KOLVANE_FUZZ_BUILD:-build-fuzz}"

if ! command -v clang++ >/dev/null; then
  echo "fuzz-smoke: clang++ not found; skipping the fuzz runs"
  exit 0
fi
probe="$(mktemp -d)"
trap 'rm -rf "$probe"' EXIT
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' >"$probe/p.cpp"
if ! clang++ -fsanitize=fuzzer,address,undefined "$probe/p.cpp" -o "$probe/p" 2>/dev/null; then
  echo "fuzz-smoke: clang's libFuzzer runtime is missing (libclang-rt-dev); skipping the fuzz runs"
  exit 0
fi

CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DKOLVANE_FUZZ=ON -DKOLVANE_SANITIZE=ON \
  -DKOLVANE_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=$(ninja -C "$dir" -t targets all | sed -n 's/^\(fuzz_[A-Za-z0-9_]*\):.*/\1/p' | sort -u)
if [ -z "$targets" ]; then
  echo "fuzz-smoke: no harnesses"
  exit 0
fi
ninja -C "$dir" ${KOLVANE_BUILD_JOBS:+-j"$KOLVANE_BUILD_JOBS"} $targets kolvane_data
short_secs=$((secs / 5 > 2 ? secs / 5 : 2))
status=0
for t in $targets; do
  corpus="$dir/corpus/$t"
  mkdir -p "$corpus"
  # A decoder starts from the page files of the tree.
  seeds=""
  run_secs="$secs"
  name="${t#fuzz_}"
  case "$t" in
    fuzz_teletel_decoder) seeds="tests/data/corpus/teletel" ;;
    fuzz_videotex_sys | fuzz_key_script | fuzz_logon_script | fuzz_kolvane_ini) run_secs="$short_secs" ;;
    fuzz_support_dat)
      run_secs="$short_secs"
      cp "$dir/data/SUPPORT.DAT" "$corpus/shipped" ;;
    fuzz_font_files)
      run_secs="$short_secs"
      cp "$dir/data/EGA.FNT" "$corpus/EGA" ;;
    fuzz_phonebook)
      run_secs="$short_secs"
      cp data/phonebook.txt "$corpus/shipped" ;;
  esac
  [ -d "fuzz/seeds/$name" ] && seeds+=" fuzz/seeds/$name"
  dict=""
  [ -f "fuzz/dict/$name.dict" ] && dict="-dict=fuzz/dict/$name.dict"
  echo "fuzz-smoke: $t for ${run_secs}s"
  # shellcheck disable=SC2086
  if ! "$dir/fuzz/$t" -max_total_time="$run_secs" -print_final_stats=0 -timeout=10 \
      -rss_limit_mb=2048 $dict "$corpus" $seeds >"$dir/$t.log" 2>&1; then
    echo "fuzz-smoke: $t found a problem; the end of its log:"
    tail -40 "$dir/$t.log"
    status=1
  fi
done
exit $status
