#!/usr/bin/env bash
# The load figures: the simulator against the cluster of site/cluster.sh
# (one replica killed halfway through) and against one server of
# site/catalog.sh, both holding ENTRIES synthetic entries.
#   bench/load/run-load.sh [BUILD_DIR] [ENTRIES] [CLIENTS] [ACTIVE] [SECONDS]
# (defaults build/, 1000000, 5000, 200, 60); SEARCHES, the percentage of
# actions that are searches (default 5); WARMUP, seconds of the same actions
# before the measured ones (default 20), so that the servers' buffer pools
# and caches hold what a catalog in service holds rather than what filling
# it left; KILL_REPLICA=0 leaves the cluster whole, for its steady figures;
# SINGLE=0 skips the single server. Run it under the build lock.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
entries=${2:-1000000} clients=${3:-5000} active=${4:-200} seconds=${5:-60}
load=$build/bench/load/qimubox_load
searches=${SEARCHES:-5}
warmup=${WARMUP:-20}
kill_replica=${KILL_REPLICA:-1}
dir=$(mktemp -d "${TMPDIR:-/tmp}/qimubox-load.XXXXXX")
trap 'bash "$repo/site/cluster.sh" stop --dir "$dir/cluster"; bash "$repo/site/catalog.sh" stop --datadir "$dir/single"; rm -rf "$dir"' EXIT
# The simulator holds a descriptor per client.
ulimit -n "$(ulimit -Hn)"

# Reads the catalog's indexes whole into the server's buffer pool, as a
# catalog in service holds them; after the fill it holds the name index's
# pages, and the first minutes of deep pages would read from the disk.
warm() {
  local index
  for index in PRIMARY wzsj_newest wzsj_oldest wzsj_fl_newest; do
    mariadb --no-defaults --socket="$1" -uroot tool -N \
      -e "SELECT SQL_NO_CACHE COUNT(*) FROM wzsj FORCE INDEX ($index)" >/dev/null
  done
}

echo "== cluster: $entries entries, $clients clients, $active active, $seconds s$([ "$kill_replica" = 0 ] || echo ", replica1 killed at half time")"
bash "$repo/site/cluster.sh" start --dir "$dir/cluster" --site "$build/site/server/qimubox-site" --data schema-only >/dev/null
value() { sed -n "s/^$1=//p" "$dir/cluster/state"; }
"$load" --port "$(value catalog_port)" --clients 1 --active 1 --seconds 1 --fill "$entries" \
  --admin-state "$dir/cluster/primary/state" >/dev/null
warm "$dir/cluster/replica1/mariadb.sock"
warm "$dir/cluster/replica2/mariadb.sock"
"$load" --port "$(value catalog_port)" --clients "$clients" --active "$active" --seconds "$seconds" \
  --warmup "$warmup" --searches "$searches" --site "127.0.0.1:$(value web_port)" >"$dir/cluster.txt" &
simulator=$!
if [ "$kill_replica" != 0 ]; then
  # Killed halfway through the active part.
  until grep -qsx "measuring" "$dir/cluster.txt"; do sleep 0.5; done
  sleep $((seconds / 2))
  echo "-- replica1 killed"
  kill -KILL "$(sed -n 's/^pid=//p' "$dir/cluster/replica1/state")"
fi
wait $simulator || echo "(the simulator reported clients that stayed broken)"
cat "$dir/cluster.txt"

[ "${SINGLE:-1}" != 0 ] || exit 0
echo
echo "== single server: $entries entries, $clients clients, $active active, $seconds s"
QIMUBOX_DB_SERVER_OPTIONS="--max-connections=$((clients + 200)) --innodb-buffer-pool-size=256M" \
  bash "$repo/site/catalog.sh" start --port auto --datadir "$dir/single" --data schema-only >/dev/null
port=$(sed -n 's/^port=//p' "$dir/single/state")
"$load" --port "$port" --clients 1 --active 1 --seconds 1 --fill "$entries" --admin-state "$dir/single/state" >/dev/null
warm "$dir/single/mariadb.sock"
"$load" --port "$port" --clients "$clients" --active "$active" --seconds "$seconds" --warmup "$warmup" \
  --searches "$searches"
