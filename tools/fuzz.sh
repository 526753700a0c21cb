#!/usr/bin/env bash
# Runs every libFuzzer harness for SECONDS under AddressSanitizer and UndefinedBehaviorSanitizer,
# several at once, each seeded from the tree (fuzz/seeds/NAME, the page corpus, the shipped
# directory) with the dictionary of its protocol (fuzz/dict/NAME.dict), and writes a report:
# executions, coverage, corpus and findings of each run.
#
#   tools/fuzz.sh SECONDS [REPORT]       (default report: build-fuzz/fuzz-report.md)
#   KOLVANE_FUZZ_JOBS=N      runs at once (default: half the cores, at most 6)
#   KOLVANE_FUZZ_BUILD=DIR   build folder (default build-fuzz)
#   KOLVANE_BUILD_JOBS=N     compile jobs (default 6)
#   KOLVANE_FUZZ_ONLY="A B"  only these harnesses (names of fuzz/NAME.cpp, every run of each;
#                            NAME@RUN for one run of the table below; default all)
#
# A harness is a fuzz/NAME.cpp; it runs once with its seeds and dictionary when they exist. The
# table INSTANCES below adds what a harness needs beyond that (one run per adapter, say): a
# new harness needs a line there only when it wants more than one run or seeds made here.
# Corpora are kept between runs in DIR/corpus/INSTANCE; findings (crash-*, leak-*, timeout-*,
# oom-*) go to DIR/findings/INSTANCE/. Exit code 1 when anything was found.
set -euo pipefail
cd "$(dirname "$0")/.."
src="$(pwd)"
secs="${1:?usage: tools/fuzz.sh SECONDS [REPORT]}"
dir="${KOLVANE_FUZZ_BUILD:-build-fuzz}"
report="${2:-$dir/fuzz-report.md}"
cores="$(nproc)"
jobs="${KOLVANE_FUZZ_JOBS:-$(((cores + 1) / 2 < 6 ? (cores + 1) / 2 : 6))}"

# INSTANCE|HARNESS|SEED MAKER|ENVIRONMENT
INSTANCES=(
  "prestel_decoder@vga|prestel_decoder|prestel|KOLVANE_FUZZ_ADAPTER=vga"
  "prestel_decoder@ega|prestel_decoder|prestel|KOLVANE_FUZZ_ADAPTER=ega"
  "prestel_decoder@cga|prestel_decoder|prestel|KOLVANE_FUZZ_ADAPTER=cga"
  "prestel_decoder@cga16|prestel_decoder|prestel|KOLVANE_FUZZ_ADAPTER=cga16"
  "prestel_decoder@mcga|prestel_decoder|prestel|KOLVANE_FUZZ_ADAPTER=mcga"
  "prestel_decoder@herc|prestel_decoder|prestel|KOLVANE_FUZZ_ADAPTER=herc"
  "teletel_decoder@vga|teletel_decoder|teletel|KOLVANE_FUZZ_ADAPTER=vga"
  "teletel_decoder@ega|teletel_decoder|teletel|KOLVANE_FUZZ_ADAPTER=ega"
  "teletel_decoder@cga|teletel_decoder|teletel|KOLVANE_FUZZ_ADAPTER=cga"
  "teletel_decoder@cga16|teletel_decoder|teletel|KOLVANE_FUZZ_ADAPTER=cga16"
  "teletel_decoder@mcga|teletel_decoder|teletel|KOLVANE_FUZZ_ADAPTER=mcga"
  "teletel_decoder@herc|teletel_decoder|teletel|KOLVANE_FUZZ_ADAPTER=herc"
  "ansi_parser|ansi_parser|ansi|"
  "directory_files|directory_files|directory|"
  "support_dat|support_dat|support|"
  "support_dat@cga|support_dat|support|KOLVANE_FUZZ_ADAPTER=cga"
  "support_dat@herc|support_dat|support|KOLVANE_FUZZ_ADAPTER=herc"
  "font_files|font_files|fonts|"
  "font_files@cga|font_files|fonts|KOLVANE_FUZZ_ADAPTER=cga"
  "font_files@herc|font_files|fonts|KOLVANE_FUZZ_ADAPTER=herc"
  "phonebook|phonebook|phonebook|"
)

if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ not found (tools/bootstrap.sh installs it)" >&2
  exit 2
fi

echo "fuzz: building the harnesses in $dir"
CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DKOLVANE_FUZZ=ON -DKOLVANE_SANITIZE=ON \
  -DKOLVANE_BENCH=OFF -DKOLVANE_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=$(ninja -C "$dir" -t targets all | sed -n 's/^\(fuzz_[A-Za-z0-9_]*\):.*/\1/p' | sort -u)
[ -n "$targets" ] || { echo "fuzz: no harnesses" >&2; exit 2; }
if [ -n "${KOLVANE_FUZZ_ONLY:-}" ]; then
  chosen=""
  for name in $KOLVANE_FUZZ_ONLY; do
    name="${name%%@*}"
    if ! grep -qx "fuzz_$name" <<<"$targets"; then
      echo "fuzz: no harness $name (KOLVANE_FUZZ_ONLY); there are:" $(sed 's/^fuzz_//' <<<"$targets") >&2
      exit 2
    fi
    chosen+="fuzz_$name"$'\n'
  done
  targets=$(sort -u <<<"$chosen")
fi
ninja -C "$dir" -j"${KOLVANE_BUILD_JOBS:-6}" $targets kolvane_data >/dev/null

# Seeds the tree has in other forms than files of fuzz/seeds.
make_seeds() {  # MAKER OUT_DIR
  local maker="$1" out="$2"
  case "$maker" in
    prestel)
      cp "$src"/tests/data/corpus/prestel/*.PRE "$out"/ 2>/dev/null || true ;;
    teletel)
      cp "$src"/tests/data/corpus/teletel/* "$out"/ 2>/dev/null || true
      rm -f "$out"/*.md ;;
    ansi)
      cp "$src"/tests/data/corpus/ansi/* "$out"/ 2>/dev/null || true
      rm -f "$out"/*.md ;;
    directory)
      # Flags 0, the length of DATABASE.CDA, the file, DATABASE.CIX and as many bytes of
      # changes: the shipped directory as the harness reads it.
      python3 - "$dir/data/DATABASE.CDA" "$dir/data/DATABASE.CIX" "$out/shipped" <<'EOF'
import sys
cda = open(sys.argv[1], "rb").read()
cix = open(sys.argv[2], "rb").read()
ops = bytes((i * 37) % 256 for i in range(len(cix)))
open(sys.argv[3], "wb").write(bytes([0, len(cda) & 255, len(cda) >> 8]) + cda + cix + ops)
EOF
      ;;
    support)  # the shipped file, and one cut short
      cp "$dir/data/SUPPORT.DAT" "$out/shipped"
      head -c 40000 "$dir/data/SUPPORT.DAT" >"$out/short" ;;
    fonts)  # each shipped font (the harness gives all four files the same bytes)
      for f in CGA TCGA EGA TEGA; do cp "$dir/data/$f.FNT" "$out/$f"; done ;;
    phonebook)
      cp "$src/data/phonebook.txt" "$out/shipped" ;;
  esac
}

# Whether KOLVANE_FUZZ_ONLY (when set) names the harness or this run of it.
chosen_run() {  # HARNESS INSTANCE
  [ -n "${KOLVANE_FUZZ_ONLY:-}" ] || return 0
  local w
  for w in $KOLVANE_FUZZ_ONLY; do
    [ "$w" = "$1" ] || [ "$w" = "$2" ] && return 0
  done
  return 1
}

# Every harness, with the runs the table gives it or one of its own.
runs=()
for t in $targets; do
  name="${t#fuzz_}"
  found=0
  for line in "${INSTANCES[@]}"; do
    IFS='|' read -r inst harness maker env <<<"$line"
    [ "$harness" = "$name" ] || continue
    found=1
    chosen_run "$name" "$inst" && runs+=("$line")
  done
  [ $found = 1 ] || runs+=("$name|$name||")
done

[ ${#runs[@]} -gt 0 ] || { echo "fuzz: KOLVANE_FUZZ_ONLY names no run" >&2; exit 2; }
stamp="$(date -u +%Y-%m-%dT%H:%M:%SZ)"
logs="$dir/fuzz-logs"
mkdir -p "$logs"
run_one() {  # LINE
  local inst harness maker env
  IFS='|' read -r inst harness maker env <<<"$1"
  local corpus="$dir/corpus/$inst" seeds="$dir/seeds/$inst" findings="$dir/findings/$inst/"
  mkdir -p "$corpus" "$seeds" "$findings"
  rm -f "$seeds"/*
  [ -d "fuzz/seeds/$harness" ] && cp fuzz/seeds/"$harness"/* "$seeds"/ 2>/dev/null
  [ -n "$maker" ] && make_seeds "$maker" "$seeds"
  local dict=()
  [ -f "fuzz/dict/$harness.dict" ] && dict=(-dict="fuzz/dict/$harness.dict")
  local start end
  start=$(date +%s)
  # shellcheck disable=SC2086
  env $env ASAN_OPTIONS=detect_leaks=1 "$dir/fuzz/fuzz_$harness" -max_total_time="$secs" \
    -print_final_stats=1 -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$findings" \
    "${dict[@]}" "$corpus" "$seeds" >"$logs/$inst.log" 2>&1 || true
  end=$(date +%s)
  echo "$((end - start))" >"$logs/$inst.seconds"
  echo "fuzz: $inst done"
}

echo "fuzz: ${#runs[@]} runs of ${secs}s, $jobs at once"
active=0
for line in "${runs[@]}"; do
  if [ $active -ge "$jobs" ]; then
    wait -n
    active=$((active - 1))
  fi
  run_one "$line" &
  active=$((active + 1))
done
wait

# The report.
total_findings=0
{
  echo "# Fuzz report"
  echo
  echo "$stamp, ${secs} s a run, $jobs at once, $(clang++ --version | head -1)," \
    "AddressSanitizer + UndefinedBehaviorSanitizer."
  echo
  echo "| run | seconds | executions | exec/s | coverage (edges) | features | corpus | peak RSS MB | findings |"
  echo "|---|---|---|---|---|---|---|---|---|"
  for line in "${runs[@]}"; do
    IFS='|' read -r inst harness maker env <<<"$line"
    log="$logs/$inst.log"
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
    rss=$(sed -n 's/^stat::peak_rss_mb: *//p' "$log" | tail -1)
    last=$(grep -E '^#[0-9]+' "$log" | tail -1 || true)
    cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
    ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
    corp=$(sed -n 's/.* corp: \([0-9]*\/[0-9A-Za-z]*\).*/\1/p' <<<"$last")
    found=$(find "$dir/findings/$inst" -type f \( -name 'crash-*' -o -name 'leak-*' -o \
      -name 'timeout-*' -o -name 'oom-*' -o -name 'slow-unit-*' \) | wc -l)
    total_findings=$((total_findings + found))
    echo "| $inst | $(cat "$logs/$inst.seconds") | ${execs:--} | ${rate:--} | ${cov:--} | ${ft:--} | ${corp:--} | ${rss:--} | $found |"
  done
  echo
  if [ "$total_findings" -eq 0 ]; then
    echo "No findings."
  else
    echo "## Findings"
    echo
    for line in "${runs[@]}"; do
      IFS='|' read -r inst harness maker env <<<"$line"
      for f in $(find "$dir/findings/$inst" -type f | sort); do
        echo "- $inst: \`$f\` (reproduce: \`$env $dir/fuzz/fuzz_$harness $f\`)"
      done
      if grep -q '^==[0-9]*==ERROR\|^SUMMARY' "$logs/$inst.log"; then
        echo
        echo '```'
        grep -m1 -A12 '^==[0-9]*==ERROR\|runtime error' "$logs/$inst.log" || true
        grep -m1 '^SUMMARY' "$logs/$inst.log" || true
        echo '```'
      fi
    done
  fi
  echo
  echo "Logs: \`$logs/\`; corpora: \`$dir/corpus/\`."
} >"$report"
cat "$report"
[ "$total_findings" -eq 0 ]
