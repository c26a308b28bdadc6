#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test layer:
#   js     module tests (node's test runner)
#   cpp    shell logic tests (GoogleTest through CTest)
#   pages  page tests in Debian's Chromium (playwright-core)
#   e2e    the real program under Xvfb
#   style  Prettier over the JavaScript
# Ends with one line "N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
OUT=$ROOT/build/test-results
passed=0
failed=0
skipped=0

count() { passed=$((passed + $1)); failed=$((failed + $2)); }

run_node_layer() {
    local name=$1 dir=$2; shift 2
    [ -d "$dir" ] || return 0
    local files
    mapfile -t files < <(find "$dir" -name '*.test.js' | sort)
    ((${#files[@]})) || return 0
    echo "== $name: ${#files[@]} files"
    node --test "$@" --test-reporter=spec --test-reporter-destination=stdout \
        --test-reporter=tap --test-reporter-destination="$OUT/$name.tap" "${files[@]}"
    local p f s
    p=$(grep -E '^# pass ' "$OUT/$name.tap" | tail -1 | awk '{print $3}')
    f=$(grep -E '^# fail ' "$OUT/$name.tap" | tail -1 | awk '{print $3}')
    s=$(grep -E '^# skipped ' "$OUT/$name.tap" | tail -1 | awk '{print $3}')
    skipped=$((skipped + ${s:-0}))
    if [ -z "$p" ] || [ -z "$f" ]; then
        echo "$name: the test runner gave no totals"
        count 0 1
    else
        count "$p" "$f"
    fi
}

run_ctest_layer() {
    echo "== cpp"
    (cd build && ctest --output-on-failure --timeout 120 -j "$(nproc)") | tee "$OUT/cpp.log"
    local total bad
    total=$(grep -E 'tests passed, [0-9]+ tests failed out of' "$OUT/cpp.log" | sed -E 's/.*out of ([0-9]+).*/\1/')
    bad=$(grep -E 'tests passed, [0-9]+ tests failed out of' "$OUT/cpp.log" | sed -E 's/.*tests passed, ([0-9]+) tests failed.*/\1/')
    if [ -z "$total" ]; then
        if grep -q 'No tests were found' "$OUT/cpp.log"; then return 0; fi
        echo "cpp: ctest gave no totals"
        count 0 1
    else
        count $((total - bad)) "$bad"
    fi
}

run_style_layer() {
    echo "== style"
    if npx --no-install prettier --check '**/*.js'; then count 1 0; else count 0 1; fi
}

if ! bash tools/setup.sh; then
    echo "setup failed"
    echo "0 passed, 1 failed"
    exit 1
fi
mkdir -p "$OUT"

built=1
if ! bash tools/build.sh; then
    echo "build failed"
    built=0
    count 0 1
fi

run_node_layer js tests/js
((built)) && run_ctest_layer
run_node_layer pages tests/pages
((built)) && run_node_layer e2e tests/e2e --test-concurrency=2
run_style_layer

if [ "${CI:-}" = true ] && ((skipped)); then
    # In CI every prerequisite is installed by the scripts: a skipped test hides a broken set-up.
    echo "$skipped tests were skipped in CI"
    failed=$((failed + skipped))
fi
echo "$passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
