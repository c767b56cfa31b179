#!/usr/bin/env bash
# Ctrl-C stops a read, a conversion or a "Keep" edit: a child interpreter starts reading
# or converting a large value,
# gets SIGINT while at it, and must take its next command within a second,
# with its variables as they were and the reader still working.  One line
# per case, "CASE: back after S s"; the exit status is 0 when every case
# passes.  `make bench` runs it for the latencies.
#
#   tests/interrupt.sh            every case
#   OCTAVE=... tests/interrupt.sh another interpreter
#
# Only the latency is timed: the child notes when it is back before it
# checks anything, and the checks after it (some read millions of records
# again) take as long as a busy machine needs.
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
OCTAVE=${OCTAVE:-octave-cli}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkfifo "$work/fifo"

# True once the child's output has a line starting with $1; false when the
# child ended without it or $2 seconds passed.
wait_for () {
  local deadline=$((SECONDS + $2))
  until grep -q "^$1" "$out"; do
    if ! kill -0 "$pid" 2>/dev/null || [ $SECONDS -ge $deadline ]; then
      grep -q "^$1" "$out"
      return
    fi
    sleep 0.02
  done
}

# name | what the child sets up (not timed) | the read | seconds to wait
# before SIGINT | what must hold after (by default, the reader reads again).
# Each read takes far longer than the wait when not stopped.
cases=(
  'a text of 800 MB|t = ["\"" repmat("a", 1, 8e8) "\""];|__ledgerscan__ (t, 0, 0, 0)|0.02'
  'an array of 10^7 numbers|t = ["[" repmat("1.5,", 1, 1e7) "1]"];|__ledgerscan__ (t, 0, 0, 0)|0.15'
  'a comment of 300 MB|t = ["/*" repmat("*", 1, 3e8) "*/1"];|ledgerdecode (t, "Comments", true)|0.3'
  'a text of 10^8 escapes|t = ["\"" repmat("\\n", 1, 1e8) "\""];|ledgerdecode (t)|0.2'
  '3*10^8 blank lines|t = repmat("\n", 1, 3e8);|ledgerdecode (t, "Lines", true)|0.3'
  'a pipe that nobody writes|t = 0;|loadledger ("'"$work"'/fifo")|0.3'
  '/proc/self/pagemap|t = 0;|loadledger ("/proc/self/pagemap", "Comments", true)|0.3'
  'Plain reading of 2*10^6 objects|t = ["[" repmat("{\"a\":1,\"b\":[2]},", 1, 2e6) "1]"];|for k = 1:50, ledgerdecode (t, "Plain", true); end|0.3|isequal (ledgerdecode ("[{\"a\":1,\"b\":[2]},{\"a\":3,\"b\":[4]}]", "Plain", true), struct ("a", {1; 3}, "b", {2; 4}))'
  'ledgerplain of 2*10^6 objects|t = ledgerdecode (["[" repmat("{\"a\":1,\"b\":[2]},", 1, 2e6) "1]"]);|for k = 1:50, ledgerplain (t); end|0.3'
  'ledgertree of a 2*10^6 struct array|t = struct ("a", num2cell (1:2e6), "b", "x");|for k = 1:50, ledgertree (t); end|0.3'
  'ledgerquery over 2*10^6 objects|t = ledgerdecode (["[" repmat("{\"a\":1,\"b\":[2]},", 1, 2e6) "1]"]);|for k = 1:50, ledgerquery (t, "$..[?@.a == 1 && @.b[0] == 2]"); end|0.3|isequal (ledgerquery (t(1:2), "$..[?@ == 2]"), {2; 2})'
  'ledgerset of a 2*10^6 struct array|t = struct ("a", num2cell (1:2e6), "b", "x");|for k = 1:50, ledgerset ({}, "/-", t); end|0.3'
  'a Keep edit of 10^6 objects|t = ["[" repmat("{\"a\":1,\"b\":[2]},", 1, 1e6) "1]"]; v = ledgerset (ledgerdecode (t), "/0/a", 5);|for k = 1:50, ledgerencode (v, "Keep", t); end|0.3|strcmp (ledgerencode (2, "Keep", "[1] // c"), "2 // c")'
  'a stream of 3*10^6 records|f = "'"$work"'/lines.jsonl"; fid = fopen (f, "w"); fwrite (fid, sprintf ("[%d,2]\n", 1:3e6)); fclose (fid); s = ledgerstream (f); once_each = @(r, k) numel (r) == 3e6 - k + 1 && isequal ([vertcat(r{:}){1:2:end}], k:3e6);|r = read (s, 1e7)|0.3|isequal (read (s, 2), {{1; 2}; {2; 2}}) && isequal (s.Line, [1; 2]) && once_each (read (s, 1e7), 3)'
  'a gzip stream of 3*10^6 records|f = "'"$work"'/lines.jsonl"; fid = fopen (f, "w"); fwrite (fid, sprintf ("[%d,2]\n", 1:3e6)); fclose (fid); system (["gzip -1f " f]); f = [f ".gz"]; s = ledgerstream (f); once_each = @(r, k) numel (r) == 3e6 - k + 1 && isequal ([vertcat(r{:}){1:2:end}], k:3e6);|r = read (s, 1e7)|0.3|isequal (read (s, 2), {{1; 2}; {2; 2}}) && isequal (s.Line, [1; 2]) && once_each (read (s, 1e7), 3)'
  'ledgerdiff of 2*10^6 objects|a = ledgerdecode (["[" repmat("{\"a\":1,\"b\":[2]},", 1, 2e6) "1]"]); b = ledgerdecode (["[" repmat("{\"a\":1,\"b\":[2]},", 1, 2e6) "2]"]);|for k = 1:50, ledgerdiff (a, b); end|0.3'
  'ledgermerge of 10^6 members|k = strsplit (sprintf ("k%d ", 1:1e6))(1:1e6).'"'"'; a = struct ("keys", {k}, "values", {num2cell((1:1e6).'"'"')}); p = struct ("keys", {k}, "values", {num2cell((2:1e6+1).'"'"')});|for k = 1:50, ledgermerge (a, p); end|0.3'
  'ledgerpatch testing 2*10^6 objects|a = ledgerdecode (["[" repmat("{\"a\":1,\"b\":[2]},", 1, 2e6) "1]"]); b = ledgerdecode (["[" repmat("{\"a\":1,\"b\":[2]},", 1, 2e6) "1]"]); p = {struct("op", "test", "path", "", "value", {b})};|for k = 1:50, ledgerpatch (a, p); end|0.3'
)

failed=0
for c in "${cases[@]}"; do
  IFS='|' read -r name setup read delay check <<<"$c"
  check=${check:-'isequal (ledgerdecode ("[1]"), {1})'}
  out=$work/out
  : >"$out"
  cat >"$work/child.m" <<EOF
addpath ("$top/reader", "$top/writer", "$top/convert", "$top/stream", "$top/patch", "$top/query", "$top/inst", "$top/tools"); ledger_autoload ("$top");
x = 42;
$setup
fprintf (stdout, "ready\n"); fflush (stdout);
$read; fprintf (stdout, "finished\n"); fflush (stdout);
fprintf (stdout, "back %.6f\n", time ()); fflush (stdout);
fprintf (stdout, "checked %d %d %.6f\n", x, $check, time ()); fflush (stdout);
exit (0);
EOF
  "$OCTAVE" --norc --no-history --quiet --no-window-system \
    <"$work/child.m" >"$out" 2>&1 &
  pid=$!
  # The setup makes values of hundreds of MB: as long as it takes.
  wait_for ready 600
  sleep "$delay"
  sent=$(date +%s.%N)
  kill -INT "$pid" 2>/dev/null
  # The latency is read off the child's own clock; one not back within a
  # minute is far past its second anyway.
  wait_for back 60 && wait_for checked 600
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  back= x= works= checked=
  read -r _ back < <(grep '^back' "$out")
  read -r _ x works checked < <(grep '^checked' "$out")
  if grep -q '^finished' "$out"; then
    printf '%s: the read ended before the interrupt came\n' "$name"
    failed=1
  elif [ -z "$back" ]; then
    printf '%s: not back after 60 s\n' "$name"
    sed 's/^/    /' "$out" | tail -5
    failed=1
  else
    latency=$(awk -v a="$back" -v b="$sent" 'BEGIN { printf "%.3f", a - b }')
    verdict=ok
    if awk -v l="$latency" 'BEGIN { exit !(l > 1) }' || [ "$x" != 42 ] \
       || [ "$works" != 1 ]; then
      verdict=FAILED; failed=1
    fi
    took=?
    [ -z "$checked" ] \
      || took=$(awk -v a="$checked" -v b="$back" 'BEGIN { printf "%.1f", a - b }')
    printf '%s: back after %s s (x %s, reads again %s; checked in %s s) %s\n' \
      "$name" "$latency" "${x:-?}" "${works:-?}" "$took" "$verdict"
    [ -n "$works" ] || sed 's/^/    /' "$out" | tail -5
  fi
done
exit $failed
