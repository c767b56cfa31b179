# Sourced by the test scripts that drive child interpreters: the
# interpreter to start and its options, the load path of this work tree,
# a scratch folder $tmp, and the children in $kids, killed when the script
# ends so that no child outlives a failed check.
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
OCTAVE=${OCTAVE:-octave-cli}
opts="--no-gui --norc --no-history --quiet --no-window-system"
setup="addpath ('$top/reader', '$top/writer', '$top/inst', '$top/tools');
       ledger_autoload ('$top');"
tmp=$(mktemp -d)
kids=
cleanup() {
  for k in $kids; do kill -9 "$k" 2>/dev/null; done
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAILED: $*"; exit 1; }

# Waits until the file $1 is there; false when $2 seconds passed first.
wait_file() {
  local deadline=$((SECONDS + $2))
  until [ -e "$1" ]; do [ $SECONDS -lt $deadline ] || return 1; sleep 0.02; done
}
