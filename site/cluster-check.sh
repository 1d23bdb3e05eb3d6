#!/usr/bin/env bash
# Brings site/cluster.sh up in a folder of its own, checks it and brings it
# down again:
#   - through nginx: a picture, a usage report ("true"), the count, and a HEAD
#     that counts nothing;
#   - the client itself, built with HAProxy's and nginx's addresses as its
#     build values (in BUILD_DIR/cluster-client): it logs in, shows the home
#     list, pages with 下一页 and 尾页, and its usage report counts one;
#   - through HAProxy, as a client built for it: the load simulator's clients
#     log in, open the window (every view counted and its first page read),
#     page, switch categories and search, with no error, and the usage
#     counter is exact afterwards;
#   - every connection is TLS: the clients', the replicas' to the primary and
#     the site servers' to the counter;
#   - both replicas serve clients; HAProxy marks a stopped one DOWN and
#     passes its clients on to the other, and marks it UP again when it is
#     back;
#   - a stop and a start keep every row: one written through the admin
#     account is still on the primary and both replicas, which go on
#     replicating the next write.
#   site/cluster-check.sh [BUILD_DIR]     (default build/; needs qimubox-site and qimubox_load)
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
dir=$(mktemp -d "${TMPDIR:-/tmp}/qimubox-cluster.XXXXXX")
started=$(date +%s)
trap 'bash "$repo/site/cluster.sh" stop --dir "$dir"; rm -rf "$dir"' EXIT

fail() { echo "cluster-check: $*" >&2; exit 1; }
value() { sed -n "s/^$1=//p" "$dir/state"; }

# The client build keeps the ports of its last run while they are free, so
# that an unchanged client is not compiled anew.
client_build=$build/cluster-client
built_with() { sed -n "s/^$1:[A-Z]*=//p" "$2/CMakeCache.txt" 2>/dev/null; }
if_free() { [ -n "$1" ] && ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && echo "$1"; }
catalog_port=$(if_free "$(built_with QIMUBOX_DB_PORT "$client_build")" || true)
web_port=$(if_free "$(built_with QIMUBOX_STATS_HOST "$client_build" | sed 's/.*://')" || true)

bash "$repo/site/cluster.sh" start --dir "$dir" --site "$build/site/server/qimubox-site" \
  ${catalog_port:+--catalog-port "$catalog_port"} ${web_port:+--web-port "$web_port"} >/dev/null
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

# The client, built as for a deployment behind this proxy, with the build
# settings of BUILD_DIR; only the addresses differ.
cmake -S "$repo" -B "$client_build" -DCMAKE_BUILD_TYPE="$(built_with CMAKE_BUILD_TYPE "$build")" \
  -DQIMUBOX_WERROR="$(built_with QIMUBOX_WERROR "$build")" -DQIMUBOX_BUILD_BENCH=OFF \
  -DCMAKE_CXX_COMPILER_LAUNCHER="$(built_with CMAKE_CXX_COMPILER_LAUNCHER "$build")" \
  -DCMAKE_C_COMPILER_LAUNCHER="$(built_with CMAKE_C_COMPILER_LAUNCHER "$build")" \
  -DQIMUBOX_DB_HOST=127.0.0.1 -DQIMUBOX_DB_PORT="$catalog_port" \
  -DQIMUBOX_STATS_HOST="127.0.0.1:$(value web_port)" >"$dir/client-build.txt" &&
  cmake --build "$client_build" --target cluster_client_test -j"$(nproc)" >>"$dir/client-build.txt" ||
  { tail -20 "$dir/client-build.txt"; fail "the client build failed"; }
reports=$(curl -fsS "$web/hezi/tongji.php?return=times3")
QT_QPA_PLATFORM=offscreen "$client_build/tests/cluster/cluster_client_test" >"$dir/client.txt" 2>&1 ||
  { cat "$dir/client.txt"; fail "the client built for HAProxy did not log in and page"; }
[ "$(curl -fsS "$web/hezi/tongji.php?return=times3")" = $((reports + 1)) ] || fail "the client's report did not count"
echo "cluster-check: the client built for 127.0.0.1:$catalog_port logged in and paged"

# Clients built for HAProxy's address.
"$build/bench/load/qimubox_load" --port "$catalog_port" --clients 200 --active 40 --seconds 10 \
  --site "127.0.0.1:$(value web_port)" --fill 3000 --admin-state "$dir/primary/state" >"$dir/load.txt" ||
  { cat "$dir/load.txt"; fail "the simulated clients failed"; }
cat "$dir/load.txt"
grep -q '^connected: 200 of 200 clients' "$dir/load.txt" || fail "not every client connected"
grep -q 'failed actions 0, reconnects 0' "$dir/load.txt" || fail "clients failed through HAProxy"
grep -q ': exact$' "$dir/load.txt" || fail "the usage counter is not exact"

ca=$repo/site/tls/demo-only-ca.pem
server_id() {
  mariadb --no-defaults -h127.0.0.1 -P"$catalog_port" -utool -pQm7vT2kx9LpR4sWz --ssl-ca="$ca" \
    --ssl-verify-server-cert -N -e 'SELECT @@server_id'
}
seen=$(for _ in 1 2 3 4; do server_id; done | sort -u | tr '\n' ' ')
[ "$seen" = "2 3 " ] || fail "the clients were not spread over both replicas (server ids: $seen)"

# TLS everywhere: the sessions of the clients, of the replicas and of the sites.
cipher=$(mariadb --no-defaults -h127.0.0.1 -P"$catalog_port" -utool -pQm7vT2kx9LpR4sWz --ssl-ca="$ca" \
  --ssl-verify-server-cert -N -e "SHOW SESSION STATUS LIKE 'Ssl_cipher'" | cut -f2)
[ -n "$cipher" ] || fail "a client session through HAProxy is not encrypted"
mariadb --no-defaults -h127.0.0.1 -P"$catalog_port" -utool -pQm7vT2kx9LpR4sWz --skip-ssl -e 'SELECT 1' \
  >/dev/null 2>&1 && fail "a client logged in without TLS"
for replica in replica1 replica2; do
  mariadb --no-defaults --socket="$dir/$replica/mariadb.sock" -uroot -e 'SHOW SLAVE STATUS\G' >"$dir/slave.txt"
  grep -q 'Master_SSL_Allowed: Yes' "$dir/slave.txt" && grep -q 'Master_SSL_Verify_Server_Cert: Yes' "$dir/slave.txt" &&
    grep -q 'Slave_IO_Running: Yes' "$dir/slave.txt" || fail "$replica does not replicate over verified TLS"
done
for server in primary replica1 replica2; do
  [ "$(mariadb --no-defaults --socket="$dir/$server/mariadb.sock" -uroot -N -e 'SELECT @@require_secure_transport')" = 1 ] ||
    fail "$server takes clients without TLS"
done

# HAProxy's view of a replica, from its statistics (field 18 of the CSV).
haproxy_state() {
  curl -fsS "http://127.0.0.1:$(value stats_port)/;csv" | awk -F, -v server="$1" '$1 == "catalog" && $2 == server { print $18 }'
}
wait_state() {
  for _ in $(seq 150); do [ "$(haproxy_state "$1")" = "$2" ] && return 0; sleep 0.1; done
  return 1
}
wait_state replica1 UP || fail "HAProxy does not see replica1 UP (it says: $(haproxy_state replica1))"
bash "$repo/site/catalog.sh" stop --datadir "$dir/replica1"
wait_state replica1 DOWN || fail "HAProxy did not mark the stopped replica1 DOWN (it says: $(haproxy_state replica1))"
for _ in 1 2 3; do [ "$(server_id)" = 3 ] || fail "HAProxy did not pass the client on to the replica left"; done
bash "$repo/site/cluster.sh" restart-replica --dir "$dir" --name replica1
wait_state replica1 UP || fail "HAProxy did not mark the restarted replica1 UP (it says: $(haproxy_state replica1))"
seen=$(for _ in 1 2 3 4; do server_id; done | sort -u | tr '\n' ' ')
[ "$seen" = "2 3 " ] || fail "the restarted replica serves no client (server ids: $seen)"

# A restart keeps the data, and replication goes on.
root_sql() { mariadb --no-defaults --socket="$dir/$1/mariadb.sock" -uroot -N tool -e "$2"; }
admin_sql() {
  mariadb --no-defaults -h127.0.0.1 -P"$(value primary_port)" -u"$(value admin_user)" -p"$(value admin_password)" \
    --ssl-ca="$ca" --ssl-verify-server-cert -N tool -e "$1"
}
row_everywhere() {
  local server position
  position=$(root_sql primary 'SELECT @@gtid_binlog_pos')
  for server in primary replica1 replica2; do
    [ "$(root_sql "$server" "SELECT MASTER_GTID_WAIT('$position', 30)")" = 0 ] ||
      [ "$server" = primary ] || fail "$server did not catch up with the primary"
    [ "$(root_sql "$server" "SELECT mc FROM wzsj WHERE id = $1")" = "$2" ] || fail "row $1 is not on $server"
  done
}
admin_sql "INSERT INTO wzsj (id, fl, mc, jj, tb, xzdz, gxsj, rjdx) VALUES (900001, '2', 'kept', '', '', '', '', '')"
row_everywhere 900001 kept
entries=$(root_sql primary 'SELECT COUNT(*) FROM wzsj')
bash "$repo/site/cluster.sh" stop --dir "$dir"
bash "$repo/site/cluster.sh" start --dir "$dir" --site "$build/site/server/qimubox-site" >/dev/null
bash "$repo/site/cluster.sh" status --dir "$dir" >/dev/null || fail "not every part runs after a restart"
[ "$(root_sql primary 'SELECT COUNT(*) FROM wzsj')" = "$entries" ] || fail "the restart did not keep every row"
row_everywhere 900001 kept
admin_sql "INSERT INTO wzsj (id, fl, mc, jj, tb, xzdz, gxsj, rjdx) VALUES (900002, '2', 'after', '', '', '', '', '')"
row_everywhere 900002 after
echo "cluster-check: a restart kept all $entries entries; the replicas replicate on"

echo "cluster-check: passed in $(($(date +%s) - started)) s"
