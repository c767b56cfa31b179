#!/usr/bin/env bash
# Two interpreters append to one JSON Lines file for a few seconds each, in
# batches of one record to 400 records of up to 50 KB (several MB at once):
# every line of the result is a whole record, and each writer's records
# are all there, in its order.
set -u
. "$(dirname "$0")/lib/children.sh"
SECONDS_EACH=${SECONDS_EACH:-3}
f=$tmp/log.jsonl

# A record is "WHO-N-" and a run of x's, its length chosen at random.
for who in p q; do
  "$OCTAVE" $opts --eval "$setup rand ('seed', double ('$who'));
    fclose (fopen ('$tmp/ready-$who', 'w'));
    while (! exist ('$tmp/go', 'file')) pause (0.01); endwhile
    n = 0; batches = 0; t0 = time ();
    while (time () - t0 < $SECONDS_EACH)
      if (rand () < 0.25)
        k = 100 + floor (rand () * 300); len = 50000;
      else
        k = 1 + floor (rand () * 20); len = 1 + floor (rand () * 2000);
      endif
      recs = cell (k, 1);
      for i = 1:k
        recs{i} = sprintf ('$who-%d-%s', n + i, repmat ('x', 1, len));
      endfor
      saveledger (recs, '$f', 'Lines', true, 'Append', true);
      n += k; batches++;
    endwhile
    printf ('count %d in %d batches\n', n, batches);" >"$tmp/out-$who" 2>&1 &
  kids="$kids $!"
done
wait_file "$tmp/ready-p" 600 && wait_file "$tmp/ready-q" 600 \
  || fail "the writers did not start"
touch "$tmp/go"
for k in $kids; do
  wait "$k" || fail "a writer failed: $(cat "$tmp"/out-*)"
done
kids=

bad=$(grep -cvxE '"[pq]-[0-9]+-x+"' "$f")
[ "$bad" = 0 ] || fail "$bad lines are not whole records"
for who in p q; do
  count=$(sed -n 's/^count \([0-9]*\) .*/\1/p' "$tmp/out-$who")
  [ -n "$count" ] || fail "$who: no count: $(cat "$tmp/out-$who")"
  cmp -s <(grep -o "^\"$who-[0-9]*" "$f" | cut -d- -f2) <(seq "$count") \
    || fail "$who: its records are not 1 to $count in order"
  echo "$who: $(cat "$tmp/out-$who"), all whole and in order"
done
echo "$(wc -c <"$f") bytes, $(wc -l <"$f") lines"
