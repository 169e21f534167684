#!/usr/bin/env bash
# The dashboard under load two ways in one run: two dashboards on loopback sharing one Redis, then one
# dashboard keeping its rooms in memory; the same simulated overlays against each. Prints loadgen's
# report (client-side latency, CPU of every process named) and each dashboard's own handler timings.
#
#   tools/loadgen/redis_vs_memory.sh [BUILD_DIR] [CLIENTS] [PER_ROOM] [SECONDS]
#   (defaults: build/native-release 10000 4 30); LOADGEN_FLAGS adds loadgen options to both runs, such
#   as "--keep-alive --workers 8" (connections kept, as WinHTTP keeps an overlay's).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/native-release} clients=${2:-10000} per_room=${3:-4} seconds=${4:-30}
dashboard=$build/tools/dashboard/dashboard loadgen=$build/tools/loadgen/loadgen
[ -x "$dashboard" ] && [ -x "$loadgen" ] || { echo "build dashboard and loadgen in $build first" >&2; exit 1; }
scratch=$(mktemp -d)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$scratch"; }
trap cleanup EXIT
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
wait_http() { for _ in $(seq 100); do curl -fs "$1/healthz" -o /dev/null && return 0; sleep 0.1; done; return 1; }
# Room bound above the rooms the run makes; no per-address limit (every simulated overlay is 127.0.0.1).
flags=(--rate-limit 0 --max-rooms 20000 --stats 0)

redis_port=$(free_port)
redis-server --port "$redis_port" --bind 127.0.0.1 --dir "$scratch" --save '' --appendonly yes \
  --appendfsync everysec --logfile "$scratch/redis.log" &
redis_pid=$!; pids+=("$redis_pid")
for _ in $(seq 100); do redis-cli -p "$redis_port" ping >/dev/null 2>&1 && break; sleep 0.1; done
a=$(free_port) b=$(free_port)
"$dashboard" --port "$a" --redis "redis://127.0.0.1:$redis_port" "${flags[@]}" >/dev/null 2>"$scratch/a.log" &
pid_a=$!; pids+=("$pid_a")
"$dashboard" --port "$b" --redis "redis://127.0.0.1:$redis_port" "${flags[@]}" >/dev/null 2>"$scratch/b.log" &
pid_b=$!; pids+=("$pid_b")
wait_http "http://127.0.0.1:$a" && wait_http "http://127.0.0.1:$b"

echo "==== two dashboards sharing one Redis (appendonly, fsync every second) ===="
"$loadgen" --base "http://127.0.0.1:$a,http://127.0.0.1:$b" --clients "$clients" --per-room "$per_room" \
  --seconds "$seconds" --pid "$pid_a,$pid_b,$redis_pid" ${LOADGEN_FLAGS:-}
kill -TERM "$pid_a" "$pid_b"; wait "$pid_a" "$pid_b" 2>/dev/null || true
echo "-- dashboard A's handler timings:"; cat "$scratch/a.log"
echo "-- dashboard B's handler timings:"; cat "$scratch/b.log"
kill -TERM "$redis_pid"; wait "$redis_pid" 2>/dev/null || true

m=$(free_port)
"$dashboard" --port "$m" "${flags[@]}" >/dev/null 2>"$scratch/m.log" &
pid_m=$!; pids+=("$pid_m")
wait_http "http://127.0.0.1:$m"
echo; echo "==== one dashboard, rooms in memory ===="
"$loadgen" --base "http://127.0.0.1:$m" --clients "$clients" --per-room "$per_room" --seconds "$seconds" \
  --pid "$pid_m" ${LOADGEN_FLAGS:-}
kill -TERM "$pid_m"; wait "$pid_m" 2>/dev/null || true
echo "-- the dashboard's handler timings:"; cat "$scratch/m.log"
