#!/usr/bin/env bash
# Runs every benchmark and prints their figures in one table:
#   stage-1 engine in node (tests/bench/stage1.js) and the real program under Xvfb
#   (tests/bench/program-bench.js: start time, chat → card latency, memory, stage 1 in the page).
# Needs a built program (bash tools/build.sh). Takes a few minutes.
set -euo pipefail
cd "$(dirname "$0")/../.."

rows=$(mktemp)
trap 'rm -f "$rows"' EXIT

# stage1.js prints its own table; keep its figures, one row each.
node tests/bench/stage1.js | awk '
    $1 ~ /^[0-9][0-9,]*$/ && NF >= 5 {
        printf "stage-1 in node, %s shared words, median / p99 per decision\t%s / %s\tµs\n", $1, $3, $4
        printf "stage-1 in node, %s shared words\t%s\tdecisions/s\n", $1, $5
    }' >>"$rows"

node tests/bench/program-bench.js >>"$rows"

cpu=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
mem=$(awk '/^MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo)
echo "Solvenna benchmarks, $(date -u +%Y-%m-%d): $cpu, $(nproc) threads, $mem RAM, node $(node --version)"
echo
node -e '
    const rows = require("fs").readFileSync(process.argv[1], "utf8").trim().split("\n").map((l) => l.split("\t"));
    const head = ["figure", "value", "unit"];
    const w = head.map((h, i) => Math.max(h.length, ...rows.map((r) => r[i].length)));
    const line = (r) => "| " + r[0].padEnd(w[0]) + " | " + r[1].padStart(w[1]) + " | " + r[2].padEnd(w[2]) + " |";
    console.log(line(head));
    console.log("|" + w.map((n, i) => (i === 1 ? "-".repeat(n + 1) + ":" : "-".repeat(n + 2))).join("|") + "|");
    for (const r of rows) console.log(line(r));
' "$rows"
