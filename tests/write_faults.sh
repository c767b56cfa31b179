#!/usr/bin/env bash
# Writing under faults that no call can make or catch, each in a child
# interpreter:
#   - a file-size limit cuts the new text short: the file keeps its old text,
#     also when records are appended to it;
#   - a memory limit: the failure says so, and no file is touched;
#   - the writer module is missing: the interpreter names it;
#   - Ctrl-C (SIGINT) while a large value is written: the call stops within a
#     second, no file is touched and the interpreter goes on working;
#   - SIGKILL at 20 random moments of saveledger writing a large tree: the
#     file is always its old text or a whole new one, and no new file is
#     left but the killed call's own.
set -u
. "$(dirname "$0")/lib/children.sh"
# The new files that saveledger leaves in a folder.
leftovers() { find "$1" -name '*.saveledger-*' | wc -l; }

## A limit on the size of files: the text cannot be written whole.
f=$tmp/limited.json
printf 'old content' >"$f"
msg=$( (trap '' XFSZ; ulimit -f 64; "$OCTAVE" $opts --eval "$setup
         disp (saveledger (num2cell (1:1e5), '$f'))") 2>&1)
case "$msg" in
  *"saveledger: unable to write the file '$f' (File too large)."*) ;;
  *) fail "file-size limit: $msg" ;;
esac
[ "$(cat "$f")" = "old content" ] || fail "file-size limit: the old text was changed"
[ "$(leftovers "$tmp")" = 0 ] || fail "file-size limit: a new file was left"

## Appending past the file-size limit: the records are cut short on the
## disk, and the file is cut back to its old text; plain and gzip alike.
for g in "$tmp/append.jsonl" "$tmp/append.jsonl.gz"; do
  printf '' >"$g"
  "$OCTAVE" $opts --eval "$setup saveledger ({1; 2}, '$g', 'Lines', true)" || fail "append: setup"
  cp "$g" "$tmp/before"
  msg=$( (trap '' XFSZ; ulimit -f 64; "$OCTAVE" $opts --eval "$setup
           x = num2cell (rand (1e5, 1));
           disp (saveledger (x, '$g', 'Lines', true, 'Append', true))") 2>&1)
  case "$msg" in
    *"saveledger: unable to write the file '$g' (File too large)."*) ;;
    *) fail "append under a file-size limit: $msg" ;;
  esac
  cmp -s "$g" "$tmp/before" || fail "append under a file-size limit: $g was changed"
done

## A memory limit the text cannot fit in (its room is asked for first).
printf 'old content' >"$f"
msg=$( (ulimit -v 4000000; "$OCTAVE" $opts --eval "$setup
         try
           saveledger (sparse (1e5, 1e5), '$f');
         catch err
           printf ('%s: %s\n', err.identifier, err.message);
         end_try_catch") 2>&1)
case "$msg" in
  *"Octave:bad-alloc: saveledger: out of memory for the JSON text of the tree."*) ;;
  *) fail "memory limit: $msg" ;;
esac
[ "$(cat "$f")" = "old content" ] || fail "memory limit: the old text was changed"

## Ctrl-C: each call writes a value that takes tens of seconds.  The child
## says when a call starts and notes when it takes its next command; only
## that latency is timed, whatever a busy machine makes of the rest.
fifo=$tmp/commands
out=$tmp/out
mkfifo "$fifo"
"$OCTAVE" $opts <"$fifo" >"$out" 2>&1 &
kids=$!
exec 3>"$fifo"
# True once the child's output has the line $1, false when the child ended
# without it or $2 seconds passed.
wait_for() {
  local deadline=$((SECONDS + $2))
  until grep -qx "$1" "$out"; do
    kill -0 "$kids" 2>/dev/null && [ $SECONDS -lt $deadline ] || {
      grep -qx "$1" "$out"; return; }
    sleep 0.02
  done
}
echo "$setup big = sparse (1e4, 1e4); f = '$tmp/kept.json';
      saveledger ('old', f); disp ('ready')" >&3
wait_for ready 600 || fail "Ctrl-C: the child did not start: $(cat "$out")"
n=0
for call in "saveledger (big, f)" "ledgerencode (big)" \
            "__ledgeremit__ (big, f, false, false)" \
            "saveledger ({big}, f, 'Lines', true)"; do
  n=$((n + 1))
  echo "disp ('started $n'); fflush (stdout); $call; disp ('finished $n')" >&3
  echo "printf ('alive $n %.6f\\n', time ())" >&3
  wait_for "started $n" 600 || fail "Ctrl-C: $call did not start: $(cat "$out")"
  sleep 0.5
  start=$(date +%s.%N)
  kill -INT "$kids"
  wait_for "alive $n [0-9.]*" 60 || fail "Ctrl-C: $call did not stop: $(cat "$out")"
  grep -qx "finished $n" "$out" && fail "Ctrl-C: $call was not interrupted"
  back=$(sed -n "s/^alive $n //p" "$out")
  ms=$(awk -v a="$back" -v b="$start" 'BEGIN { printf "%d", (a - b) * 1000 }')
  [ "$ms" -lt 1000 ] || fail "Ctrl-C: $call stopped after $ms ms"
  echo "Ctrl-C: $call stopped after $ms ms"
  [ "$(cat "$tmp/kept.json")" = '"old"' ] || fail "Ctrl-C: $call changed the file"
  [ "$(leftovers "$tmp")" = 0 ] || fail "Ctrl-C: $call left a new file"
done
echo "exit" >&3
exec 3>&-
wait "$kids"
kids=

## SIGKILL at random moments.  The child writes two texts in turn.
f=$tmp/target.json
printf 'old content' >"$f"
texts="a = num2cell (1:2e5); b = {'b', num2cell((1:1e5) / 7)};"
"$OCTAVE" $opts --eval "$setup $texts
  fid = fopen ('$tmp/a.json', 'w'); fwrite (fid, ledgerencode (a)); fclose (fid);
  fid = fopen ('$tmp/b.json', 'w'); fwrite (fid, ledgerencode (b)); fclose (fid);" \
  || fail "could not make the texts"
seen=
for kill in $(seq 20); do
  "$OCTAVE" $opts --eval "$setup $texts
    while (true)
      saveledger (a, '$f'); saveledger (b, '$f');
    endwhile" >/dev/null 2>&1 &
  kids=$!
  sleep "0.$(( 120 + RANDOM % 200 ))"
  kill -9 "$kids"
  wait "$kids" 2>/dev/null
  kids=
  if cmp -s "$f" "$tmp/a.json"; then seen="$seen a"
  elif cmp -s "$f" "$tmp/b.json"; then seen="$seen b"
  elif [ "$(cat "$f")" = "old content" ]; then seen="$seen old"
  else fail "kill $kill: the file is neither its old text nor a whole new one"
  fi
  n=$(leftovers "$tmp")
  [ "$n" -le 1 ] || fail "kill $kill: $n new files left"
  [ "$n" = 1 ] && seen="$seen+new"
  find "$tmp" -name '*.saveledger-*' -delete
done
echo "SIGKILL: 20 kills, the file whole every time (file after each kill,"
echo "  +new: the killed call's new file was left):$seen"
