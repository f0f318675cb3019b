#!/bin/sh
# window_run.sh DIR STATUS EXPECTED TITLE COMMAND [ARGS...]
#
# Runs COMMAND (a kelto-run whose windows go to the host directory DIR,
# which is made empty first), shows its output, and fails unless
#   - it ends with STATUS, and reports no memory, handle or lock left over;
#   - with STATUS 0 the harness's summary shows no failure, with any other
#     the program's main never ran (no summary);
#   - EXPECTED is a file: the run reports exactly one window, titled TITLE,
#     whose host file lies in DIR and holds exactly the bytes of EXPECTED;
#   - EXPECTED is "-": the run reports no window and DIR stays empty.
dir=$1
want=$2
expected=$3
title=$4
shift 4
out=$(mktemp) || exit 1
trap 'rm -f "$out"' EXIT
rm -rf "$dir" && mkdir -p "$dir" || exit 1

"$@" >"$out" 2>&1
status=$?
cat "$out"
fail() {
    echo "$*"
    exit 1
}
[ "$status" -eq "$want" ] || fail "status $status, want $want"
if grep -qE '^kelto-run: (still open:|[0-9]+ blocks)' "$out"; then
    fail "the run left memory, handles or locks behind"
fi
if [ "$want" -eq 0 ]; then
    grep -qE '^[0-9]+ passed, 0 failed$' "$out" || fail "no clean summary of the harness"
else
    ! grep -qE '^[0-9]+ passed, [0-9]+ failed$' "$out" || fail "main ran"
fi

reports=$(grep -c '^kelto-run: window ' "$out")
if [ "$expected" = "-" ]; then
    [ "$reports" -eq 0 ] || fail "a window was reported"
    [ -z "$(ls -A "$dir")" ] || fail "a window file was made: $(ls -A "$dir")"
    exit 0
fi
[ "$reports" -eq 1 ] || fail "$reports windows reported, want 1"
line=$(grep '^kelto-run: window ' "$out")
case "$line" in
"kelto-run: window 1 \"$title\" ("*"): $dir/"*) ;;
*) fail "the report does not name a window \"$title\" with a file in $dir" ;;
esac
file=${line##*): }
cmp "$expected" "$file" || fail "the window's bytes differ from $expected"
