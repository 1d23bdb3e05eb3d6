#!/usr/bin/env bash
# Brings site/cluster.sh up in a folder of its own, checks it and brings it
# down again:
#   - through nginx: a picture, a usage report ("true"), the count, and a HEAD
#     that counts nothing;
#   - through HAProxy, as a client built for it: the load simulator's clients
#     log in, open the window (every view counted and its first page read),
#     page, switch categories and search, with no error, and the usage
#     counter is exact afterwards;
#   - both replicas serve clients, and HAProxy passes a client on after one
#     of them is stopped.
#   site/cluster-check.sh [BUILD_DIR]     (default build/; needs qimubox-site and qimubox_load)
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
dir=$(mktemp -d "${TMPDIR:-/tmp}/qimubox-cluster.XXXXXX")
started=$(date +%s)
trap 'bash "$repo/site/cluster.sh" stop --dir "$dir"; rm -rf "$dir"' EXIT

fail() { echo "cluster-check: $*" >&2; exit 1; }
value() { sed -n "s/^$1=//p" "$dir/state"; }

bash "$repo/site/cluster.sh" start --dir "$dir" --site "$build/site/server/qimubox-site" >/dev/null
bash "$repo/site/cluster.sh" status --dir "$dir" >/dev/null || fail "not every part runs"
web="http://127.0.0.1:$(value web_port)"
catalog_port=$(value catalog_port)

# nginx: the static file itself, the statistics endpoint passed on.
curl -fsS -o "$dir/picture.png" "$web/banners/banner1.png" || fail "no picture through nginx"
cmp -s "$dir/picture.png" "$repo/site/www/banners/banner1.png" || fail "the picture arrived changed"
before=$(curl -fsS "$web/hezi/tongji.php?return=times3") || fail "no count through nginx"
[ "$(curl -fsS "$web/hezi/tongji.php?var=times")" = true ] || fail "a report was not confirmed through nginx"
[ "$(curl -s -o /dev/null -w '%{http_code}' -I "$web/hezi/tongji.php?var=times")" = 405 ] || fail "HEAD was not refused"
[ "$(curl -fsS "$web/hezi/tongji.php?return=times3")" = $((before + 1)) ] || fail "the count is not one more"

# Clients built for HAProxy's address.
"$build/bench/load/qimubox_load" --port "$catalog_port" --clients 200 --active 40 --seconds 10 \
  --site "127.0.0.1:$(value web_port)" --fill 3000 --admin-state "$dir/primary/state" >"$dir/load.txt" ||
  { cat "$dir/load.txt"; fail "the simulated clients failed"; }
cat "$dir/load.txt"
grep -q '^connected: 200 of 200 clients' "$dir/load.txt" || fail "not every client connected"
grep -q 'failed actions 0, reconnects 0' "$dir/load.txt" || fail "clients failed through HAProxy"
grep -q ': exact$' "$dir/load.txt" || fail "the usage counter is not exact"

server_id() { mariadb --no-defaults -h127.0.0.1 -P"$catalog_port" -utool -pQm7vT2kx9LpR4sWz -N -e 'SELECT @@server_id'; }
seen=$(for _ in 1 2 3 4; do server_id; done | sort -u | tr '\n' ' ')
[ "$seen" = "2 3 " ] || fail "the clients were not spread over both replicas (server ids: $seen)"
bash "$repo/site/catalog.sh" stop --datadir "$dir/replica1"
sleep 3  # two failed checks a second apart mark it down
for _ in 1 2 3; do [ "$(server_id)" = 3 ] || fail "HAProxy did not pass the client on to the replica left"; done

echo "cluster-check: passed in $(($(date +%s) - started)) s"
