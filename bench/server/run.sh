#!/bin/bash
# Server benchmarks, run by hand:
#   bench/server/run.sh BUILD_DIR [upload|list|workers|short|load|health|memory|all]
# health:  /api/health, answered on the network thread, beside a job read on the handler pool.
# upload:  a 1 GB multipart upload: MB/s and the server's peak memory (target: flat, < 64 MB).
# list:    wrk on GET /api/jobs with 1,000 stored jobs: requests/s and p99 latency.
# workers: 4 transcriptions on 1, 2, 4 and 8 workers (WORKERS="1 4" to choose): wall times and speed-ups.
# short:   a ~2.3 s recording on an idle 1-worker server, upload to "complete", RUNS=9 times: median,
#          fastest and slowest (the status is polled every 10 ms, so that is the resolution).
# load:    GET /api/jobs with 1,000 jobs, 16 clients, while 4 workers transcribe: p50, p99 and
#          requests/s, full replies and revalidations (If-None-Match), beside /api/health.
# memory:  one job (speakers told apart) of MINUTES="10 180" minutes of speech on one worker: the
#          server's resident memory before, its peak while the job runs, and the wall time.
set -euo pipefail
build=${1:?build directory}
what=${2:-all}
server="$build/server/quorvel-server"
work=$(mktemp -d /tmp/quorvel-bench.XXXXXX)
trap '[ "$pid" -gt 0 ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
pid=0

start() {  # start DATA_DIR WORKERS
  "$server" --port 0 --data-dir "$1" --workers "$2" 2> "$1.log" &
  pid=$!
  for _ in $(seq 1 200); do
    port=$(grep -o 'listening on http://127.0.0.1:[0-9]*' "$1.log" 2>/dev/null | grep -o '[0-9]*$' || true)
    [ -n "$port" ] && return 0
    sleep 0.05
  done
  echo "server did not start" >&2; cat "$1.log" >&2; exit 1
}
stop() { kill "$pid"; wait "$pid" 2>/dev/null || true; pid=0; }

bench_upload() {
  truncate -s 1G "$work/big.wav"
  start "$work/upload" 1
  local t0 t1
  t0=$(date +%s.%N)
  curl -s -o /dev/null -F "file=@$work/big.wav" -F model=pocketsphinx-en-us -F 'output_formats=["txt"]' "http://127.0.0.1:$port/api/jobs" &
  local curl_pid=$! peak=0
  while kill -0 $curl_pid 2>/dev/null; do
    hwm=$(awk '/VmHWM/ {print $2}' /proc/$pid/status)
    [ "$hwm" -gt "$peak" ] && peak=$hwm
    sleep 0.05
  done
  t1=$(date +%s.%N)
  hwm=$(awk '/VmHWM/ {print $2}' /proc/$pid/status)
  echo "upload 1 GiB: $(echo "1024 / ($t1 - $t0)" | bc -l | cut -c1-6) MB/s; server peak RSS $((hwm / 1024)) MB (includes one loaded recognizer; compare: 64 MB target for the upload path)"
  stop
  # The same server idle, to separate the recognizer from the upload path.
  start "$work/idle" 1; sleep 1
  echo "idle server with one recognizer: peak RSS $(( $(awk '/VmHWM/ {print $2}' /proc/$pid/status) / 1024 )) MB"
  stop
}

bench_list() {
  seed_jobs "$work/list"
  start "$work/list" 1
  echo "GET /api/jobs with $(curl -s "http://127.0.0.1:$port/api/jobs" | grep -o '"id"' | wc -l) jobs:"
  wrk -t2 -c16 -d10s --latency "http://127.0.0.1:$port/api/jobs" | grep -E 'Requests/sec|99%|Transfer'
  stop
}

seed_jobs() {  # seed_jobs DATA_DIR: 1,000 finished jobs
  start "$1" 1; stop  # creates the schema
  sqlite3 "$1/quorvel.db" <<'SQL'
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000)
INSERT INTO jobs (id, seq, status, original_filename, file_size, requested_model, model, created_at, updated_at,
                  completed_at, progress, progress_message, options_json, input_blob, result_json)
SELECT printf('%032x', i), i, 'complete', 'Council meeting ' || i || '.mp4', 123456789, 'base', 'pocketsphinx-en-us',
       strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-' || i || ' minutes'), strftime('%Y-%m-%dT%H:%M:%fZ', 'now'),
       strftime('%Y-%m-%dT%H:%M:%fZ', 'now'), 1, 'Complete', '{}', 'input.mp4', '{}' FROM n;
SQL
  mkdir -p "$1/jobs"
  sqlite3 "$1/quorvel.db" "SELECT id FROM jobs" | while read -r id; do mkdir -p "$1/jobs/$id"; done
}

speech() {  # speech FILE: about 86 s of synthetic council speech
  for i in 1 2 3 4; do
    flite -voice rms -t "The council will now come to order. The clerk will call the roll of the members present tonight. The motion to approve the budget for the public library passed with five votes. We will hear public comment on the new park before the next item." -o "$work/t$i.wav"
  done
  sox "$work/t1.wav" "$work/t2.wav" "$work/t3.wav" "$work/t4.wav" "$work/t1.wav" "$work/t2.wav" -r 16000 -c 1 "$1"
}

bench_load() {
  seed_jobs "$work/load"
  speech "$work/speech.wav"
  start "$work/load" 4
  for i in 1 2 3 4 5 6 7 8; do
    curl -s -o /dev/null -F "file=@$work/speech.wav" -F model=pocketsphinx-en-us -F 'output_formats=["txt"]' "http://127.0.0.1:$port/api/jobs"
  done
  sleep 2
  echo "while $(curl -s "http://127.0.0.1:$port/api/jobs" | grep -o '"status":"processing"' | wc -l) job(s) transcribe on 4 workers:"
  echo "GET /api/jobs ($(curl -s "http://127.0.0.1:$port/api/jobs" | wc -c) bytes), 16 clients, full replies (baseline p50 58 ms, p99 83 ms, 268 requests/s):"
  wrk -t4 -c16 -d10s --latency "http://127.0.0.1:$port/api/jobs" | grep -E '^ +50%|^ +99%|Requests/sec'
  local etag
  etag=$(curl -s -D - -o /dev/null "http://127.0.0.1:$port/api/jobs" | tr -d '\r' | awk -F': ' 'tolower($1)=="etag" {print $2}')
  echo "GET /api/jobs revalidated with If-None-Match (304 while the list is unchanged):"
  wrk -t4 -c16 -d10s --latency -H "If-None-Match: $etag" "http://127.0.0.1:$port/api/jobs" | grep -E '^ +50%|^ +99%|Requests/sec|Non-2xx'
  echo "GET /api/health, 16 clients (baseline 42,000 requests/s):"
  wrk -t4 -c16 -d10s --latency "http://127.0.0.1:$port/api/health" | grep -E '^ +99%|Requests/sec'
  stop
}

bench_workers() {
  speech "$work/speech.wav"
  local secs
  secs=$(soxi -D "$work/speech.wav")
  echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores (other builds share the machine)"
  for n in ${WORKERS:-1 2 4 8}; do
    start "$work/w$n" $n
    local t0 t1 ids=()
    t0=$(date +%s.%N)
    for i in 1 2 3 4; do
      ids+=("$(curl -s -F "file=@$work/speech.wav" -F model=pocketsphinx-en-us -F 'output_formats=["txt"]' "http://127.0.0.1:$port/api/jobs" | grep -o '"id":"[0-9a-f]*"' | cut -d'"' -f4)")
    done
    for id in "${ids[@]}"; do
      until curl -s "http://127.0.0.1:$port/api/jobs/$id" | grep -q '"status":"\(complete\|failed\)"'; do sleep 0.1; done
    done
    t1=$(date +%s.%N)
    eval "wall_$n=$(echo "$t1 - $t0" | bc -l)"
    # The server's CPU time: if it grows with the workers, the cores get in each other's way
    # (caches, memory); if it stays and the wall time does not shrink, something waits.
    local cpu
    cpu=$(awk -v hz="$(getconf CLK_TCK)" '{ printf "%.1f", ($14 + $15) / hz }' "/proc/$pid/stat")
    echo "4 jobs x ${secs}s audio on $n worker(s): $(echo "$t1 - $t0" | bc -l | cut -c1-6) s wall, ${cpu} s CPU (load $(cut -d' ' -f1 /proc/loadavg))"
    stop
  done
  echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
  for n in ${WORKERS:-1 2 4 8}; do
    [ "$n" = 1 ] || echo "speed-up $n workers vs 1: $(echo "$wall_1 / $(eval echo \$wall_$n)" | bc -l | cut -c1-5)x (baseline 4 vs 1: 3.34x)"
  done
}

bench_short() {
  flite -voice rms -t "The council will come to order." -o "$work/short-raw.wav"
  sox "$work/short-raw.wav" -r 16000 -c 1 "$work/short.wav"
  echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
  start "$work/short" 1
  local times=() t0 t1 id
  for _ in $(seq 1 "${RUNS:-9}"); do
    t0=$(date +%s.%N)
    id=$(curl -s -F "file=@$work/short.wav" -F model=pocketsphinx-en-us -F 'output_formats=["txt"]' "http://127.0.0.1:$port/api/jobs" |
      grep -o '"id":"[0-9a-f]*"' | cut -d'"' -f4)
    until curl -s "http://127.0.0.1:$port/api/jobs/$id" | grep -q '"status":"\(complete\|failed\)"'; do sleep 0.01; done
    t1=$(date +%s.%N)
    times+=("$(echo "$t1 - $t0" | bc -l)")
  done
  stop
  echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
  printf '%s\n' "${times[@]}" | sort -n | awk -v secs="$(soxi -D "$work/short.wav")" '
    { t[NR] = $1 }
    END { printf "%d jobs of %.2f s audio, upload to complete: median %.3f s, fastest %.3f s, slowest %.3f s\n",
                 NR, secs, (NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2), t[1], t[NR] }'
}

bench_health() {  # /api/health (inline) beside GET /api/jobs/{id} (on the handler pool)
  seed_jobs "$work/health"
  start "$work/health" 1
  echo "GET /api/health, 16 clients (baseline 42,000 requests/s before the handler pool, 20,000-28,000 with it):"
  wrk -t4 -c16 -d10s --latency "http://127.0.0.1:$port/api/health" | grep -E '^ +99%|Requests/sec'
  local id
  id=$(sqlite3 "$work/health/quorvel.db" "SELECT id FROM jobs LIMIT 1")
  echo "GET /api/jobs/{id}, 16 clients (a database read, on the handler pool):"
  wrk -t4 -c16 -d10s --latency "http://127.0.0.1:$port/api/jobs/$id" | grep -E '^ +99%|Requests/sec'
  stop
}

rss_kb() { awk "/$1/ {print \$2}" "/proc/$pid/status"; }

bench_memory() {
  speech "$work/speech.wav"
  sox "$work/speech.wav" "$work/turn.wav" pad 0 1.5  # a pause between turns, as in a hearing
  for minutes in ${MINUTES:-10 180}; do
    ffmpeg -v error -y -stream_loop -1 -i "$work/turn.wav" -t $((minutes * 60)) -c:a libopus -b:a 24k "$work/hearing.ogg"
    start "$work/m$minutes" 1
    sleep 2  # the worker loads its recognizer
    local before peak id t0 t1
    before=$(rss_kb VmRSS)
    t0=$(date +%s.%N)
    id=$(curl -s -F "file=@$work/hearing.ogg" -F diarize=true -F 'output_formats=["json","txt"]' \
      "http://127.0.0.1:$port/api/jobs" | grep -o '"id":"[0-9a-f]*"' | cut -d'"' -f4)
    until curl -s "http://127.0.0.1:$port/api/jobs/$id" | grep -q '"status":"\(complete\|failed\)"'; do sleep 0.5; done
    t1=$(date +%s.%N)
    peak=$(rss_kb VmHWM)
    echo "$minutes min of audio: $(curl -s "http://127.0.0.1:$port/api/jobs/$id" | grep -o '"status":"[a-z]*"' | head -1)," \
      "resident $((before / 1024)) MB before, peak $((peak / 1024)) MB while transcribing" \
      "(+$(((peak - before) / 1024)) MB), $(echo "$t1 - $t0" | bc -l | cut -c1-7) s"
    stop
  done
}

case "$what" in
  health) bench_health ;;
  upload) bench_upload ;;
  list) bench_list ;;
  workers) bench_workers ;;
  short) bench_short ;;
  load) bench_load ;;
  memory) bench_memory ;;
  all) bench_upload; bench_list; bench_workers ;;
esac
