#!/usr/bin/env bash
# Installs what is missing, builds vesk-tool and the fake agent service,
# starts the fake (canned data, 127.0.0.1:4575 only), runs vesk-tool with the
# arguments given to this script and stops the fake again. Ends with
# vesk-tool's exit status.
#
#   scripts/demo.sh --info
#   scripts/demo.sh --getloglevel --text
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

echo "demo: building vesk-tool and fake-agent in build/ ..." >&2
jobs=$(nproc 2>/dev/null || echo 2)
scripts/configure-build.sh >/dev/null
cmake --build build -j"$jobs" --target vesk-tool fake-agent >/dev/null

log=$(mktemp)
agent_pid=""
stop_agent() {
  if [ -n "$agent_pid" ] && kill -0 "$agent_pid" 2>/dev/null; then
    kill "$agent_pid" 2>/dev/null || true
    wait "$agent_pid" 2>/dev/null || true
  fi
  rm -f "$log"
}
trap stop_agent EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

build/tests/fake-agent >"$log" 2>&1 &
agent_pid=$!

# Wait until the fake serves (or has given up, for instance on a busy port).
for _ in $(seq 1 100); do
  if grep -q "listening" "$log"; then
    break
  fi
  if ! kill -0 "$agent_pid" 2>/dev/null; then
    cat "$log" >&2
    exit 1
  fi
  sleep 0.05
done
if ! grep -q "listening" "$log"; then
  echo "demo: the fake agent service did not start" >&2
  cat "$log" >&2
  exit 1
fi

status=0
build/cpp/vesk-tool "$@" || status=$?
exit "$status"
