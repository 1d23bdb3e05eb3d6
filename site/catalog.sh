#!/usr/bin/env bash
# A private MariaDB server holding the catalog: its own data folder, socket
# and pid file, listening on 127.0.0.1 only. The system's MariaDB service is
# neither used nor started.
#
#   catalog.sh start [--port N|auto] [--datadir DIR] [--data demo|schema-only|none]
#                    [--password P] [--site-url URL] [--tls-cert FILE --tls-key FILE]
#                    [--tls-ca FILE] [--query-cache-size SIZE] [--reset]
#   catalog.sh stop [--datadir DIR]
#   catalog.sh status [--datadir DIR]
#   catalog.sh tls-init DIR --name HOST [--name HOST ...] [--days N]
#
# start  creates the server in DIR when needed and starts it (a server already
#        running in DIR is stopped first) and loads site/sql/*.sql in name
#        order. Into a new server, or when --reset empties the catalog tables
#        first, it then loads the data set: "demo" is site/demo/catalog.sql
#        with @SITE@ replaced by the site URL, "schema-only" leaves the tables
#        empty. A server that has data keeps every row: the schema files only
#        add what is missing and set the accounts again. "none" loads nothing
#        and makes no account (a replica, which gets everything from its
#        primary).
#        Prints the port and writes DIR/state (lines key=value: port, socket,
#        pid, admin_user, admin_password, tls_ca: the CA a client checks the
#        server against).
#        --port     default $QIMUBOX_DB_PORT or 3306; "auto" takes a free one
#        --datadir  default .demo/mariadb in the source tree; installed,
#                   $XDG_STATE_HOME/qimubox/catalog (~/.local/state/qimubox/catalog)
#        --password the password of the account tool, 16 letters and digits,
#                   default that of the demo build
#        --site-url default http://127.0.0.1:8087
#        --tls-cert, --tls-key  the server's certificate and key (PEM), default
#                   the demo's in tls/ (for 127.0.0.1 and localhost only)
#        --tls-ca   the CA that signed them, default the demo's; a replica
#                   checks its primary's certificate against it
#        --query-cache-size  the server's query cache (default 128M; 0 turns
#                   it off). Every client sends the same few statements and
#                   the catalog is read far more than it is written, so most
#                   counts and pages are answered from it; a write to a table
#                   empties that table's entries at once.
#        QIMUBOX_DB_SERVER_OPTIONS, when set, is appended to the server's
#        options (words split on blanks), e.g. for replication.
#        The server takes TCP clients over TLS only (require_secure_transport);
#        its own socket stays open to root of this machine.
# stop   shuts the server down cleanly and waits until it has ended.
# status prints whether the server of DIR runs; exit code 0 when it does.
# tls-init makes in DIR a CA (ca.pem, its key ca-key.pem) and a server
#        certificate signed by it (server-cert.pem, server-key.pem) for the
#        names clients dial (the first one also its common name; an address
#        such as 192.0.2.7 goes in as an IP entry). Valid for --days (default
#        825). Prints the options that use them. Keep ca-key.pem offline.
#
# Besides "tool", the server has the account qimubox_admin on 127.0.0.1 with
# a random password (in DIR/state) for tests that load their own rows.
set -euo pipefail

site_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo_dir=$(dirname "$site_dir")
# mariadbd lives in /usr/sbin, which a user's PATH often leaves out.
PATH=$PATH:/usr/sbin

command=${1:-}
[ $# -gt 0 ] && shift
if [ "$command" = tls-init ]; then
  [ $# -gt 0 ] || { sed -n '5,12p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2; exit 2; }
  tls_init_dir=$1
  shift
fi

port=${QIMUBOX_DB_PORT:-3306}
# Installed, the script sits in share/qimubox, where the user cannot write.
if [ -f "$repo_dir/CMakeLists.txt" ]; then
  datadir=$repo_dir/.demo/mariadb
else
  datadir=${XDG_STATE_HOME:-$HOME/.local/state}/qimubox/catalog
fi
data=demo
tool_password=Qm7vT2kx9LpR4sWz
site_url=http://127.0.0.1:8087

tls_dir=$site_dir/tls
tls_cert=$tls_dir/demo-only-server-cert.pem
tls_key=$tls_dir/demo-only-server-key.pem
tls_ca=$tls_dir/demo-only-ca.pem
query_cache_size=128M
tls_names=()
tls_days=825

usage() {
  sed -n '5,12p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

reset=0
while [ $# -gt 0 ]; do
  if [ "$1" = --reset ]; then
    reset=1
    shift
    continue
  fi
  [ $# -ge 2 ] || usage
  case $1 in
    --port) port=$2 ;;
    --datadir) datadir=$2 ;;
    --data) data=$2 ;;
    --password) tool_password=$2 ;;
    --site-url) site_url=$2 ;;
    --tls-cert) tls_cert=$2 ;;
    --tls-key) tls_key=$2 ;;
    --tls-ca) tls_ca=$2 ;;
    --query-cache-size) query_cache_size=$2 ;;
    --name) tls_names+=("$2") ;;
    --days) tls_days=$2 ;;
    *) usage ;;
  esac
  shift 2
done

case $command in start|stop|status|tls-init) ;; *) usage ;; esac

# Makes a CA and a server certificate for the names in tls_names.
tls_init() {
  [ ${#tls_names[@]} -gt 0 ] || { echo "catalog.sh: tls-init needs --name HOST" >&2; exit 2; }
  [[ $tls_days =~ ^[0-9]{1,5}$ ]] || { echo "catalog.sh: --days takes a number" >&2; exit 2; }
  local name alt_names=() ip_pattern='^([0-9]{1,3}\.){3}[0-9]{1,3}$|:'
  for name in "${tls_names[@]}"; do
    [[ $name =~ ^[A-Za-z0-9.:-]+$ ]] || { echo "catalog.sh: --name takes a host name or address, not '$name'" >&2; exit 2; }
    if [[ $name =~ $ip_pattern ]]; then alt_names+=("IP:$name"); else alt_names+=("DNS:$name"); fi
  done
  mkdir -p "$tls_init_dir"
  local out
  out=$(cd "$tls_init_dir" && pwd)
  (
    umask 077
    openssl req -x509 -newkey rsa:3072 -nodes -days "$tls_days" -subj "/CN=qimubox catalog CA" \
      -keyout "$out/ca-key.pem" -out "$out/ca.pem" 2>/dev/null
    openssl req -newkey rsa:3072 -nodes -subj "/CN=${tls_names[0]}" \
      -keyout "$out/server-key.pem" -out "$out/server.csr" 2>/dev/null
    openssl x509 -req -in "$out/server.csr" -CA "$out/ca.pem" -CAkey "$out/ca-key.pem" -CAcreateserial \
      -days "$tls_days" -out "$out/server-cert.pem" \
      -extfile <(printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' \
        "$(IFS=,; echo "${alt_names[*]}")") 2>/dev/null
    rm -f "$out/server.csr" "$out/ca.srl"
  ) || { echo "catalog.sh: openssl failed to make the certificates in $out" >&2; exit 1; }
  chmod 644 "$out/ca.pem" "$out/server-cert.pem"
  echo "Made in $out a CA and a server certificate for ${tls_names[*]}."
  echo "Servers:  catalog.sh start --tls-cert $out/server-cert.pem --tls-key $out/server-key.pem --tls-ca $out/ca.pem"
  echo "Client:   cmake -DQIMUBOX_DB_CA=$out/ca.pem ..."
}
if [ "$command" = tls-init ]; then
  tls_init
  exit 0
fi
if [ "$command" = start ]; then
  for file in "$tls_cert" "$tls_key" "$tls_ca"; do
    [ -r "$file" ] || { echo "catalog.sh: cannot read $file" >&2; exit 2; }
  done
  tls_cert=$(realpath "$tls_cert") tls_key=$(realpath "$tls_key") tls_ca=$(realpath "$tls_ca")
fi
if [ "$port" != auto ] && { [[ ! $port =~ ^[0-9]{1,5}$ ]] || ((10#$port < 1 || 10#$port > 65535)); }; then
  echo "catalog.sh: --port takes a port number or auto, not '$port'" >&2
  exit 2
fi
case $data in demo|schema-only|none) ;; *) echo "catalog.sh: --data takes demo, schema-only or none" >&2; exit 2 ;; esac
if [[ ! $query_cache_size =~ ^[0-9]+[KMG]?$ ]]; then
  echo "catalog.sh: --query-cache-size takes a size such as 128M, or 0" >&2
  exit 2
fi
query_cache_type=1
[[ $query_cache_size =~ ^0+[KMG]?$ ]] && query_cache_type=0
# Checked here so that the password can go into the SQL text as it is.
if [[ ! $tool_password =~ ^[A-Za-z0-9]{16}$ ]]; then
  echo "catalog.sh: the password of tool must be 16 letters and digits" >&2
  exit 2
fi
# The URL goes into the demo data through sed and SQL literals.
if [[ ! $site_url =~ ^https?://[A-Za-z0-9.:/_-]+$ ]]; then
  echo "catalog.sh: --site-url takes an http address of letters, digits and . : / _ -" >&2
  exit 2
fi

mkdir -p "$datadir"
datadir=$(cd "$datadir" && pwd)
socket=$datadir/mariadb.sock
pid_file=$datadir/mariadb.pid
state_file=$datadir/state
error_log=$datadir/error.log

client() { mariadb --no-defaults --socket="$socket" -uroot "$@"; }

server_pid() {
  [ -s "$pid_file" ] || return 1
  local pid
  pid=$(<"$pid_file")
  [[ $pid =~ ^[0-9]+$ ]] && kill -0 "$pid" 2>/dev/null && echo "$pid"
}

port_in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

stop_server() {
  local pid
  pid=$(server_pid) || { rm -f "$state_file"; return 0; }
  mariadb-admin --no-defaults --socket="$socket" -uroot shutdown 2>/dev/null || kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 600); do
    kill -0 "$pid" 2>/dev/null || { rm -f "$state_file"; return 0; }
    sleep 0.1
  done
  echo "catalog.sh: the server (pid $pid) did not stop within 60 s" >&2
  return 1
}

# Starts mariadbd on the given port; fails when it does not come up, for
# example because another program took the port first.
launch_server() {
  local try_port=$1
  rm -f "$pid_file"
  setsid mariadbd --no-defaults --user="$(id -un)" \
    --datadir="$datadir/data" --socket="$socket" --pid-file="$pid_file" \
    --port="$try_port" --bind-address=127.0.0.1 --skip-name-resolve \
    --log-error="$error_log" --skip-log-bin \
    --ssl-cert="$tls_cert" --ssl-key="$tls_key" --ssl-ca="$tls_ca" --require-secure-transport=ON \
    --innodb-buffer-pool-size=32M --innodb-log-file-size=16M \
    --query-cache-type="$query_cache_type" --query-cache-size="$query_cache_size" \
    ${QIMUBOX_DB_SERVER_OPTIONS:-} \
    </dev/null >/dev/null 2>&1 &
  local pid=$!
  for _ in $(seq 600); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid" 2>/dev/null || true
      return 1
    fi
    mariadb-admin --no-defaults --socket="$socket" -uroot ping >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "catalog.sh: the server did not answer within 60 s; see $error_log" >&2
  kill -TERM "$pid" 2>/dev/null || true
  return 1
}

start_on_free_port() {
  local try_port
  for _ in $(seq 20); do
    try_port=$((20000 + RANDOM % 30000))
    port_in_use "$try_port" && continue
    if launch_server "$try_port"; then
      port=$try_port
      return 0
    fi
  done
  echo "catalog.sh: found no free port; see $error_log" >&2
  return 1
}

# $1 is 1 for a new server or a reset: the catalog tables are made anew and
# the data set is loaded. Otherwise an operator's rows stay as they are.
load_sql() {
  local file fresh=$1
  [ "$fresh" = 1 ] && client -e "DROP TABLE IF EXISTS tool.ht, tool.wzsj, tool.wzsj_gram, tool.wzsj_block, tool.ggw"
  for file in "$site_dir"/sql/*.sql; do
    sed "s/@TOOL_PASSWORD@/$tool_password/g" "$file" | client || {
      echo "catalog.sh: loading $file failed" >&2
      return 1
    }
  done
  if [ "$fresh" = 1 ] && [ "$data" = demo ]; then
    sed "s|@SITE@|$site_url|g" "$site_dir/demo/catalog.sql" | client --default-character-set=utf8mb4 tool || {
      echo "catalog.sh: loading the demo catalog failed" >&2
      return 1
    }
  fi
}

make_admin_account() {
  admin_password=$(head -c 16 /dev/urandom | od -An -tx1 | tr -d ' \n')
  client <<SQL
CREATE USER IF NOT EXISTS 'qimubox_admin'@'127.0.0.1' IDENTIFIED BY '$admin_password' REQUIRE SSL;
ALTER USER 'qimubox_admin'@'127.0.0.1' IDENTIFIED BY '$admin_password' REQUIRE SSL;
GRANT ALL PRIVILEGES ON *.* TO 'qimubox_admin'@'127.0.0.1';
SQL
}

start() {
  stop_server
  local fresh=$reset
  if [ ! -d "$datadir/data/mysql" ]; then
    fresh=1
    rm -rf "$datadir/data"
    mariadb-install-db --no-defaults --user="$(id -un)" --datadir="$datadir/data" \
      --skip-test-db --auth-root-authentication-method=socket >"$datadir/install.log" 2>&1 || {
      echo "catalog.sh: creating the server in $datadir failed; see $datadir/install.log" >&2
      exit 1
    }
  fi
  if [ "$port" = auto ]; then
    start_on_free_port || exit 1
  else
    if port_in_use "$port"; then
      echo "catalog.sh: port $port is taken by another server." >&2
      echo "Choose another port: catalog.sh start --port 3307 (or auto), and build the" >&2
      echo "client for it, e.g. QIMUBOX_DB_PORT=3307 bash tools/run-demo.sh" >&2
      exit 1
    fi
    launch_server "$port" || { echo "catalog.sh: the server did not start; see $error_log" >&2; exit 1; }
  fi
  admin_password=
  if [ "$data" != none ] && { ! load_sql "$fresh" || ! make_admin_account; }; then
    stop_server
    exit 1
  fi
  # The admin password is in it: readable by the owner only.
  umask 077
  {
    echo "port=$port"
    echo "socket=$socket"
    echo "pid=$(server_pid)"
    echo "admin_user=${admin_password:+qimubox_admin}"
    echo "admin_password=$admin_password"
    echo "tls_ca=$tls_ca"
  } >"$state_file.new"
  mv "$state_file.new" "$state_file"
  echo "$port"
}

case $command in
  start) start ;;
  stop) stop_server ;;
  status)
    if pid=$(server_pid); then
      echo "running (pid $pid, $(grep '^port=' "$state_file" 2>/dev/null || echo 'port unknown'))"
    else
      echo "not running"
      exit 1
    fi
    ;;
esac
