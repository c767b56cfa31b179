#!/usr/bin/env bash
# Appends of two interpreters to one file, each under the file's lock:
#   - both make the same new files at once: both succeed, each file holds
#     both records;
#   - one appends a large batch and gets Ctrl-C (SIGINT) while writing it,
#     while the other appends a record at a time: the file is cut back to
#     what it held when the large append took the lock, so every record of
#     the other is kept, and the large batch is there whole or not at all.
set -u
. "$(dirname "$0")/lib/children.sh"
# Waits in a child until the file $tmp/go is there.
barrier="while (! exist ('$tmp/go', 'file')) pause (0.01); endwhile;"

## Both make the same new files at once.
for who in a b; do
  "$OCTAVE" $opts --eval "$setup fclose (fopen ('$tmp/ready-$who', 'w'));
    $barrier
    for i = 1:20
      msg = saveledger ({'$who'}, sprintf ('$tmp/new-%d.jsonl', i),
                        'Lines', true, 'Append', true);
      if (! isempty (msg)) disp (msg); endif
    endfor" >"$tmp/out-$who" 2>&1 &
  kids="$kids $!"
done
wait_file "$tmp/ready-a" 600 && wait_file "$tmp/ready-b" 600 \
  || fail "making at once: the children did not start"
touch "$tmp/go"
wait $kids
kids=
for who in a b; do
  [ -s "$tmp/out-$who" ] && fail "making at once, $who: $(cat "$tmp/out-$who")"
done
for i in $(seq 20); do
  [ "$(sort "$tmp/new-$i.jsonl" | tr '\n' ' ')" = '"a" "b" ' ] \
    || fail "making at once: new-$i.jsonl holds $(cat -A "$tmp/new-$i.jsonl")"
done
echo "making at once: 20 new files, both records in each"
rm -f "$tmp/go" "$tmp"/ready-*

## Ctrl-C during a large append while the other appends.
f=$tmp/log.jsonl
printf '"start"\n' >"$f"
"$OCTAVE" $opts --eval "$setup fclose (fopen ('$tmp/ready-a', 'w'));
  $barrier
  n = 0;
  while (! exist ('$tmp/stop', 'file'))
    n++;
    saveledger ({sprintf('a-%d', n)}, '$f', 'Lines', true, 'Append', true);
  endwhile
  printf ('count %d\n', n);" >"$tmp/out-a" 2>&1 &
small=$!
"$OCTAVE" $opts --eval "$setup big = repmat ({repmat('b', 1, 1e6)}, 200, 1);
  fclose (fopen ('$tmp/ready-b', 'w'));
  $barrier
  saveledger (big, '$f', 'Lines', true, 'Append', true);
  disp ('finished');" >"$tmp/out-b" 2>&1 &
large=$!
kids="$small $large"
wait_file "$tmp/ready-a" 600 && wait_file "$tmp/ready-b" 600 \
  || fail "Ctrl-C: the children did not start"
touch "$tmp/go"
# SIGINT once the large batch is being written: 16 MB of it on the disk.
deadline=$((SECONDS + 600))
while kill -0 "$large" 2>/dev/null && [ $SECONDS -lt $deadline ] \
      && [ "$(stat -c %s "$f")" -lt 16000000 ]; do
  sleep 0.005
done
kill -INT "$large" 2>/dev/null
wait "$large"
sleep 0.5
touch "$tmp/stop"
wait "$small" || fail "Ctrl-C: the small appends failed: $(cat "$tmp/out-a")"
kids=
count=$(sed -n 's/^count //p' "$tmp/out-a")
[ -n "$count" ] || fail "Ctrl-C: no count: $(cat "$tmp/out-a")"
bad=$(grep -cvxE '"start"|"a-[0-9]+"|"b+"' "$f")
[ "$bad" = 0 ] || fail "Ctrl-C: $bad lines are not whole records"
[ "$(grep -o '^"a-[0-9]*' "$f" | cut -d- -f2 | tr '\n' ' ')" \
  = "$(seq "$count" | tr '\n' ' ')" ] \
  || fail "Ctrl-C: the small records are not 1 to $count in order"
large_lines=$(grep -c '^"b' "$f")
whole_large=$(awk 'substr ($0, 1, 2) == "\"b" && length ($0) == 1000002' "$f" | wc -l)
[ "$large_lines" = "$whole_large" ] || fail "Ctrl-C: a large record was cut"
case "$large_lines" in
  0) grep -q finished "$tmp/out-b" && fail "Ctrl-C: finished, yet nothing added"
     echo "Ctrl-C: the large append was taken back; $count small records kept" ;;
  200) echo "Ctrl-C: the large append had ended; all 200 and $count small records kept" ;;
  *) fail "Ctrl-C: $large_lines of the 200 large records" ;;
esac
head -1 "$f" | grep -qx '"start"' || fail "Ctrl-C: the first line was lost"
