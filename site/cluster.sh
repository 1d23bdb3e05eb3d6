#!/usr/bin/env bash
# The catalog served beyond one machine's limits, on loopback: a MariaDB
# primary that takes the operator's writes and the usage counter, two
# replicas (native replication by GTID, thread pool) that serve the clients,
# HAProxy in front of the replicas, and the site as site.sh starts it (nginx
# serving the files itself, /hezi/tongji.php passed on to two qimubox-site
# instances that count on the primary). Every server runs from the Debian
# packages with its own folder under DIR and a free port; no system service
# is used or started.
#
#   cluster.sh start --dir DIR [--site PROGRAM] [--data demo|schema-only]
#                    [--password P] [--max-clients N]
#                    [--catalog-port N] [--web-port N]
#                    [--tls-cert FILE --tls-key FILE --tls-ca FILE]
#                    [--query-cache-size SIZE] [--reset]
#   cluster.sh stop --dir DIR
#   cluster.sh status --dir DIR
#   cluster.sh restart-replica --dir DIR --name replica1|replica2
#
# start   stops what runs in DIR, starts everything and writes DIR/state
#         (lines key=value: primary_port, replica1_port, replica2_port,
#         catalog_port (HAProxy, for the clients), web_port (nginx),
#         stats_port (HAProxy's state of each server, /;csv), admin_user,
#         admin_password, max_clients, tls_cert, tls_key, tls_ca,
#         query_cache_size). The servers are made, and the data set loaded,
#         only into new folders or with --reset (which removes the servers of
#         an earlier start); a start of existing folders keeps every row,
#         and the replicas go on replicating from the primary where they
#         stopped. DIR/primary/state is the primary's state in the form of
#         catalog.sh, DIR/site/state the site's in the form of site.sh.
#         --site         the qimubox-site program (default that of site.sh)
#         --data         the primary's data set for a new start (default demo)
#         --password     the password of the account tool (default that of the demo build)
#         --max-clients  connections the account tool may hold on one replica
#                        (default 6000); each replica allows 200 more for the rest
#         --catalog-port HAProxy's port for the clients, --web-port nginx's: the
#                        addresses a client build is made with (default: free ports)
#         --tls-cert, --tls-key, --tls-ca  every server's certificate, key and CA
#                        (default the demo's, see catalog.sh); the certificate must
#                        hold 127.0.0.1, which the replicas dial, and the name the
#                        clients dial (HAProxy's). Clients, replication and the site
#                        servers all connect over TLS and check it.
#         --query-cache-size every server's query cache (default 128M, 0 for
#                        none; see catalog.sh): the replicas answer most counts
#                        and pages from it, and replication empties what a
#                        write makes stale.
# stop    stops everything started in DIR.
# status  prints each part; exit code 0 when all of them run.
# restart-replica starts a stopped replica again on its port; it goes on
#         replicating where it stopped.
set -euo pipefail

site_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

command=${1:-}
[ $# -gt 0 ] && shift
dir=
site_program=
data=demo
tool_password=Qm7vT2kx9LpR4sWz
max_clients=6000
catalog_port=
web_port=
tls_cert=$site_dir/tls/demo-only-server-cert.pem
tls_key=$site_dir/tls/demo-only-server-key.pem
tls_ca=$site_dir/tls/demo-only-ca.pem
query_cache_size=128M
replica_name=
reset=0

usage() {
  sed -n '11,18p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

while [ $# -gt 0 ]; do
  if [ "$1" = --reset ]; then
    reset=1
    shift
    continue
  fi
  [ $# -ge 2 ] || usage
  case $1 in
    --dir) dir=$2 ;;
    --site) site_program=$2 ;;
    --data) data=$2 ;;
    --password) tool_password=$2 ;;
    --max-clients) max_clients=$2 ;;
    --catalog-port) catalog_port=$2 ;;
    --web-port) web_port=$2 ;;
    --tls-cert) tls_cert=$2 ;;
    --tls-key) tls_key=$2 ;;
    --tls-ca) tls_ca=$2 ;;
    --query-cache-size) query_cache_size=$2 ;;
    --name) replica_name=$2 ;;
    *) usage ;;
  esac
  shift 2
done
case $command in start|stop|status|restart-replica) ;; *) usage ;; esac
[ -n "$dir" ] || usage
[[ $max_clients =~ ^[0-9]{1,6}$ ]] || { echo "cluster.sh: --max-clients takes a number" >&2; exit 2; }
[[ $catalog_port$web_port =~ ^[0-9]*$ ]] || { echo "cluster.sh: a port is a number" >&2; exit 2; }
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
if [ "$command" = start ]; then
  for file in "$tls_cert" "$tls_key" "$tls_ca"; do
    [ -r "$file" ] || { echo "cluster.sh: cannot read $file" >&2; exit 2; }
  done
  tls_cert=$(realpath "$tls_cert") tls_key=$(realpath "$tls_key") tls_ca=$(realpath "$tls_ca")
fi
server_options=(--tls-cert "$tls_cert" --tls-key "$tls_key" --tls-ca "$tls_ca" --query-cache-size "$query_cache_size")

# Thousands of client connections need as many descriptors in HAProxy and in
# each server; raised as far as this shell may.
ulimit -n 65536 2>/dev/null || ulimit -n "$(ulimit -Hn)"

replicas=(replica1 replica2)
# The replication account, which cannot read a table. Only reachable on
# loopback, over TLS.
repl_password=$(cat "$dir/repl_password" 2>/dev/null || true)

sql() { local server=$1; shift; mariadb --no-defaults --socket="$dir/$server/mariadb.sock" -uroot "$@"; }
state_value() { sed -n "s/^$2=//p" "$1" 2>/dev/null; }
pid_running() { [ -n "${1:-}" ] && kill -0 "$1" 2>/dev/null; }

free_port() {
  local port
  for _ in $(seq 50); do
    port=$((20000 + RANDOM % 30000))
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || { echo "$port"; return 0; }
  done
  echo "cluster.sh: found no free port" >&2
  return 1
}

wait_for_port() {
  for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0
    sleep 0.1
  done
  echo "cluster.sh: nothing answers on port $1" >&2
  return 1
}

stop_pid_file() {
  local pid
  pid=$(cat "$1" 2>/dev/null || true)
  pid_running "$pid" || return 0
  kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 100); do pid_running "$pid" || return 0; sleep 0.1; done
  kill -KILL "$pid" 2>/dev/null || true
}

stop_all() {
  bash "$site_dir/site.sh" stop --dir "$dir/site"
  stop_pid_file "$dir/haproxy.pid"
  for server in "${replicas[@]}" primary; do
    [ -d "$dir/$server" ] && bash "$site_dir/catalog.sh" stop --datadir "$dir/$server"
  done
  rm -f "$dir/state"
}

start_primary() {
  QIMUBOX_DB_SERVER_OPTIONS="--server-id=1 --log-bin=primary-bin --binlog-format=ROW --gtid-strict-mode=ON
    --max-connections=500 --innodb-buffer-pool-size=256M" \
    bash "$site_dir/catalog.sh" start --port auto --datadir "$dir/primary" --data "$data" \
    --password "$tool_password" "${server_options[@]}" >/dev/null
  repl_password=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
  echo "$repl_password" >"$dir/repl_password"
  # Written on the primary, so that the replicas get the accounts too. The
  # limit keeps one installation gone wrong from taking every connection.
  sql primary <<SQL
CREATE USER IF NOT EXISTS 'repl'@'127.0.0.1' IDENTIFIED BY '$repl_password' REQUIRE SSL;
ALTER USER 'repl'@'127.0.0.1' IDENTIFIED BY '$repl_password' REQUIRE SSL;
GRANT REPLICATION SLAVE ON *.* TO 'repl'@'127.0.0.1';
ALTER USER 'tool'@'%' WITH MAX_USER_CONNECTIONS $max_clients;
SQL
}

launch_replica() {
  local name=$1 port=$2 id groups
  id=$((${name#replica} + 1))
  # Mostly idle client connections: the thread pool serves them without a
  # thread each. Read-only, so that only replication writes here.
  # A group of the pool runs one statement at a time, and a search that
  # misses the cache takes tens of milliseconds; with the default of one
  # group per core, every cached page of that group queues behind it.
  # More groups than cores let the system share the cores between them.
  groups=$(nproc)
  ((groups >= 16)) || groups=16
  QIMUBOX_DB_SERVER_OPTIONS="--server-id=$id --read-only=ON --gtid-strict-mode=ON
    --thread-handling=pool-of-threads --thread-pool-size=$groups --max-connections=$((max_clients + 200))
    --innodb-buffer-pool-size=256M --relay-log=$name-relay" \
    bash "$site_dir/catalog.sh" start --port "$port" --datadir "$dir/$name" --data none "${server_options[@]}" >/dev/null
}

# Points the replica at the primary, whose port and replication password are
# new at every start; a replica that has replicated before goes on from its
# own GTID position (slave_pos).
start_replica() {
  local name=$1 primary_port=$2
  launch_replica "$name" auto
  # Over TLS, the primary's certificate checked against the CA.
  sql "$name" <<SQL
STOP SLAVE;
CHANGE MASTER TO MASTER_HOST='127.0.0.1', MASTER_PORT=$primary_port, MASTER_USER='repl',
  MASTER_PASSWORD='$repl_password', MASTER_USE_GTID=slave_pos, MASTER_CONNECT_RETRY=1,
  MASTER_SSL=1, MASTER_SSL_CA='$tls_ca', MASTER_SSL_VERIFY_SERVER_CERT=1;
START SLAVE;
SQL
}

# Waits until the replica has applied everything the primary has written.
wait_replicated() {
  local name=$1 position
  position=$(sql primary -N -e "SELECT @@gtid_binlog_pos")
  if [ "$(sql "$name" -N -e "SELECT MASTER_GTID_WAIT('$position', 120)")" != 0 ]; then
    echo "cluster.sh: $name did not catch up with the primary; see $dir/$name/error.log" >&2
    return 1
  fi
}

write_haproxy_config() {
  # Every client is two descriptors in HAProxy (its side and the server's).
  local haproxy_connections=$((2 * max_clients + 2000)) descriptors
  descriptors=$(ulimit -n)
  if [ "$descriptors" != unlimited ] && ((haproxy_connections > (descriptors - 200) / 2)); then
    haproxy_connections=$(((descriptors - 200) / 2))
  fi
  cat >"$dir/haproxy.cfg" <<CFG
global
    maxconn $haproxy_connections

defaults
    timeout connect 5s
    # A client keeps its connection idle between actions for as long as it
    # runs; the servers' own wait_timeout ends the forgotten ones.
    timeout client 8h
    timeout server 8h
    timeout check 2s

# The clients' catalog connections, spread over the replicas. A replica that
# fails its check loses its sessions at once, so that its clients reconnect
# to the other one instead of waiting on a dead connection. The check reads
# the server's greeting and logs in as nobody: the servers take logins over
# TLS only, which HAProxy's login check cannot do. A server without name
# resolution keeps no host cache, so the checks never block the address.
# Until its checks mark a dead replica down, a new connection may be sent to
# it; redispatch on every retry sends it to the other replica at once rather
# than trying the dead one again, a second apart.
listen catalog
    bind 127.0.0.1:$catalog_port
    mode tcp
    balance leastconn
    option mysql-check
    option redispatch 1
    default-server inter 1s fall 2 rise 2 on-marked-down shutdown-sessions
    server replica1 127.0.0.1:$replica1_port check
    server replica2 127.0.0.1:$replica2_port check

# What HAProxy thinks of each server, for checks and operators; loopback only.
listen stats
    bind 127.0.0.1:$stats_port
    mode http
    timeout client 30s
    stats enable
    stats uri /
    stats refresh 5s
CFG
}

start() {
  stop_all
  # Servers made anew all begin from the same empty history: a replica
  # cannot follow a primary that is newer than its own data.
  if [ "$reset" = 1 ] || [ ! -d "$dir/primary/data" ] || [ ! -d "$dir/replica1/data" ] ||
     [ ! -d "$dir/replica2/data" ]; then
    rm -rf "$dir/primary" "$dir/replica1" "$dir/replica2"
  fi
  start_primary
  local primary_port replica1_port replica2_port stats_port
  primary_port=$(state_value "$dir/primary/state" port)
  start_replica replica1 "$primary_port"
  start_replica replica2 "$primary_port"
  replica1_port=$(state_value "$dir/replica1/state" port)
  replica2_port=$(state_value "$dir/replica2/state" port)
  wait_replicated replica1
  wait_replicated replica2

  catalog_port=${catalog_port:-$(free_port)}; stats_port=$(free_port)
  write_haproxy_config
  haproxy -c -q -f "$dir/haproxy.cfg"
  haproxy -D -f "$dir/haproxy.cfg" -p "$dir/haproxy.pid" 2>"$dir/haproxy.log"
  # The simulated clients of the checks all come from 127.0.0.1, hence the
  # high limit per address.
  web_port=$(bash "$site_dir/site.sh" start --dir "$dir/site" --port "${web_port:-auto}" --instances 2 \
    --per-address 256 --catalog-state "$dir/primary/state" ${site_program:+--site "$site_program"})
  for port in "$catalog_port" "$web_port"; do wait_for_port "$port"; done

  umask 077
  {
    echo "primary_port=$primary_port"
    echo "replica1_port=$replica1_port"
    echo "replica2_port=$replica2_port"
    echo "catalog_port=$catalog_port"
    echo "web_port=$web_port"
    echo "stats_port=$stats_port"
    echo "admin_user=$(state_value "$dir/primary/state" admin_user)"
    echo "admin_password=$(state_value "$dir/primary/state" admin_password)"
    echo "max_clients=$max_clients"
    echo "tls_cert=$tls_cert"
    echo "tls_key=$tls_key"
    echo "tls_ca=$tls_ca"
    echo "query_cache_size=$query_cache_size"
  } >"$dir/state.new"
  mv "$dir/state.new" "$dir/state"
  cat "$dir/state" | grep -v password
}

status() {
  local all=0 server
  for server in primary "${replicas[@]}"; do
    printf '%-9s ' "$server"
    bash "$site_dir/catalog.sh" status --datadir "$dir/$server" || all=1
  done
  for server in replica1 replica2; do
    pid_running "$(state_value "$dir/$server/state" pid)" || continue
    printf '%-9s replication: %s\n' "$server" \
      "$(sql "$server" -e 'SHOW SLAVE STATUS\G' | sed -n 's/^ *Slave_SQL_Running_State: //p')"
  done
  if pid_running "$(cat "$dir/haproxy.pid" 2>/dev/null)"; then
    printf '%-9s running (pid %s)\n' haproxy "$(cat "$dir/haproxy.pid")"
  else
    printf '%-9s not running\n' haproxy
    all=1
  fi
  bash "$site_dir/site.sh" status --dir "$dir/site" | grep -v '^port=' || all=1
  return $all
}

restart_replica() {
  case $replica_name in replica1|replica2) ;; *) usage ;; esac
  local port
  port=$(state_value "$dir/state" "${replica_name}_port")
  [ -n "$port" ] || { echo "cluster.sh: no cluster runs in $dir" >&2; exit 1; }
  max_clients=$(state_value "$dir/state" max_clients)
  server_options=(--tls-cert "$(state_value "$dir/state" tls_cert)" --tls-key "$(state_value "$dir/state" tls_key)"
               --tls-ca "$(state_value "$dir/state" tls_ca)"
               --query-cache-size "$(state_value "$dir/state" query_cache_size)")
  launch_replica "$replica_name" "$port"
}

case $command in
  start) start ;;
  restart-replica) restart_replica ;;
  stop) stop_all ;;
  status) status ;;
esac
