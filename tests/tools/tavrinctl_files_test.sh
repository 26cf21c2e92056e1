#!/bin/sh
# tavrinctl's file arguments against the box simulator on a pty: a table
# of bad files per file-taking command, each refused in one line naming
# the file and the reason, exit 2, with no frame sent to the box and its
# clip and firmware slots read back unchanged; a clip larger than the box
# holds fails with exit 5 and the box's report quoted.
# usage: tavrinctl_files_test.sh TAVRIN_SIM TAVRINCTL
set -eu
sim=$1
ctl=$2
. "$(dirname "$0")/sim_helpers.sh"
dir=$(mktemp -d)
sim_pid=""
trap 'kill $sim_pid 2>/dev/null || true; chmod -R u+rwx "$dir"; rm -rf "$dir"' EXIT INT TERM
"$sim" --serial-log >"$dir/sim.out" 2>"$dir/frames" &
sim_pid=$!
await_port "$dir/sim.out"

printf 'press button:1\ngap 5\nrelease button:1\n' >"$dir/good.clip"
run clip upload "$dir/good.clip" >/dev/null || fail "the good clip"
head -c 2000 /dev/urandom >"$dir/good.bin"

# The fixtures: every way a file argument can be unusable.
mkdir "$dir/folder"
mkfifo "$dir/pipe"
: >"$dir/empty"
truncate -s $((64 * 1048576 + 1)) "$dir/huge.bin"
truncate -s $((16 * 1048576 + 1)) "$dir/huge.clip"
printf 'press button:1\nmove 1\n' >"$dir/bad.clip"
printf '# nothing but a comment\n\n' >"$dir/comment.clip"
cp "$dir/good.bin" "$dir/locked.bin"
cp "$dir/good.clip" "$dir/locked.clip"
chmod 000 "$dir/locked.bin" "$dir/locked.clip"

box_state() { run --json clip status; run --json firmware; }
before=$(box_state)
frames=$(wc -l <"$dir/frames")

# Each line: the command and its file, then "|" and the reason given.
while IFS='|' read -r cmd file reason; do
  [ -n "$cmd" ] || continue
  case $file in
    /*) path=$file ;;
    *) path=$dir/$file ;;
  esac
  # root reads any file: an unreadable file cannot be made for it.
  case $file in locked.*) [ "$(id -u)" -eq 0 ] && continue ;; esac
  set +e
  # shellcheck disable=SC2086
  run $cmd "$path" >"$dir/stdout" 2>"$dir/stderr"
  code=$?
  set -e
  [ "$code" -eq 2 ] || fail "$cmd $file exited $code, not 2: $(cat "$dir/stderr")"
  [ "$(wc -l <"$dir/stderr")" -eq 1 ] || fail "$cmd $file: more than one line: $(cat "$dir/stderr")"
  grep -q -- "^tavrinctl: $path[:0-9]*: $reason" "$dir/stderr" \
    || fail "$cmd $file said: $(cat "$dir/stderr") (wanted: $reason)"
  [ ! -s "$dir/stdout" ] || fail "$cmd $file printed: $(cat "$dir/stdout")"
  [ "$(wc -l <"$dir/frames")" -eq "$frames" ] || fail "$cmd $file sent frames to the box"
done <<'TABLE'
flash|missing.bin|no such file or directory
flash|folder|is a directory
flash|/dev/zero|is not a regular file (a device or pipe has no end)
flash|pipe|is not a regular file
flash|empty|is empty
flash|huge.bin|is 67108865 bytes; a firmware image is at most 64 MiB
flash|locked.bin|permission denied
clip check|missing.clip|no such file or directory
clip check|folder|is a directory
clip check|/dev/zero|is not a regular file
clip check|bad.clip|move takes DX DY
clip upload|missing.clip|no such file or directory
clip upload|folder|is a directory
clip upload|/dev/zero|is not a regular file
clip upload|pipe|is not a regular file
clip upload|empty|is empty
clip upload|huge.clip|is 16777217 bytes; a clip description is at most 16 MiB
clip upload|bad.clip|move takes DX DY
clip upload|comment.clip|describes no frame or gap
clip upload|locked.clip|permission denied
record|folder|is a directory
record|nowhere/rec.clip|no such file or directory
TABLE
[ "$(box_state)" = "$before" ] || fail "the box changed: $(box_state) (was $before)"

# A clip larger than the box holds: the box refuses frames, and upload
# says so with the box's own report, exit 5.
awk 'BEGIN { for (i = 0; i < 3000; ++i) print "move 1 1; wheel 1" }' >"$dir/long.clip"
set +e
run clip upload "$dir/long.clip" >"$dir/stdout" 2>"$dir/stderr"
code=$?
set -e
[ "$code" -eq 5 ] || fail "a clip the box cannot hold exited $code: $(cat "$dir/stderr")"
grep -q "^tavrinctl: uploading the clip: the box took [0-9]* of the [0-9]* bytes of $dir/long.clip and refused the rest (box report: state 0, counters [0-9 ]*)$" \
  "$dir/stderr" || fail "refusal not reported: $(cat "$dir/stderr")"
refused=$(run --json clip status | python3 -c 'import json, sys; print(json.load(sys.stdin)["raw"]["counters"][3])')
[ "$refused" -gt 0 ] || fail "the box refused nothing"
[ ! -s "$dir/stdout" ] || fail "a refused upload said: $(cat "$dir/stdout")"
echo "tavrinctl file arguments: ok"
