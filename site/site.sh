#!/usr/bin/env bash
# The site: nginx at the front, serving the pictures and the update package
# itself, and qimubox-site instances behind it on loopback, which answer the
# usage counter /hezi/tongji.php. Everything runs as the user who starts it,
# with its configuration, pid files, logs and temporary files under DIR; no
# system service is used or started.
#
#   site.sh start --dir DIR [--port N|auto] [--www DIR] [--catalog-state FILE]
#                 [--instances N] [--per-address N] [--site PROGRAM]
#   site.sh stop --dir DIR
#   site.sh status --dir DIR
#
# start   stops what runs in DIR, starts the instances and nginx, prints the
#         port and writes DIR/state (lines key=value: port, www, catalog_state,
#         instances, nginx_pid, and site<i>_port, site<i>_pid for each instance).
#         --port           nginx's port on 127.0.0.1 (default 8087; auto: a free one)
#         --www            the folder of pictures and packages (default www/ beside
#                          this script)
#         --catalog-state  the state file of the catalog server that keeps the count
#                          (site/catalog.sh's, or a cluster's primary/state; default
#                          that of catalog.sh's default data folder)
#         --instances      qimubox-site instances behind nginx (default 1)
#         --per-address    connections nginx holds for one client address (default 16)
#         --site           the qimubox-site program (default: the build's in a
#                          source tree, else the one on PATH)
#         The counter's password comes from QIMUBOX_SITE_DB_PASSWORD (see
#         qimubox-site --help).
# stop    stops nginx and the instances of DIR.
# status  prints each part; exit code 0 when all of them run.
set -euo pipefail

site_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo_dir=$(dirname "$site_dir")
# nginx lives in /usr/sbin, which a user's PATH often leaves out.
PATH=$PATH:/usr/sbin

command=${1:-}
[ $# -gt 0 ] && shift
dir=
port=8087
www=$site_dir/www
instances=1
per_address=16
# Installed, the script sits in share/qimubox and the program on PATH.
if [ -f "$repo_dir/CMakeLists.txt" ]; then
  site_program=$repo_dir/build/site/server/qimubox-site
  catalog_state=$repo_dir/.demo/mariadb/state
else
  site_program=$(command -v qimubox-site || echo qimubox-site)
  catalog_state=${XDG_STATE_HOME:-$HOME/.local/state}/qimubox/catalog/state
fi

usage() {
  sed -n '8,11p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

while [ $# -gt 0 ]; do
  [ $# -ge 2 ] || usage
  case $1 in
    --dir) dir=$2 ;;
    --port) port=$2 ;;
    --www) www=$2 ;;
    --catalog-state) catalog_state=$2 ;;
    --instances) instances=$2 ;;
    --per-address) per_address=$2 ;;
    --site) site_program=$2 ;;
    *) usage ;;
  esac
  shift 2
done
case $command in start|stop|status) ;; *) usage ;; esac
[ -n "$dir" ] || usage
if [ "$port" != auto ] && { [[ ! $port =~ ^[0-9]{1,5}$ ]] || ((10#$port < 1 || 10#$port > 65535)); }; then
  echo "site.sh: --port takes a port number or auto, not '$port'" >&2
  exit 2
fi
[[ $instances =~ ^[1-9][0-9]?$ ]] || { echo "site.sh: --instances takes a number from 1 to 99" >&2; exit 2; }
[[ $per_address =~ ^[1-9][0-9]{0,4}$ ]] || { echo "site.sh: --per-address takes a number from 1" >&2; exit 2; }
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
# The paths go into nginx's configuration through sed and unquoted.
[[ $dir =~ ^[A-Za-z0-9._/+-]+$ ]] || { echo "site.sh: --dir must be a path of letters, digits and . _ / + -" >&2; exit 2; }

state_value() { sed -n "s/^$2=//p" "$1" 2>/dev/null; }
# A process that has ended but is not yet reaped (Z) has stopped too.
pid_running() { [ -n "${1:-}" ] && kill -0 "$1" 2>/dev/null && [[ $(ps -o stat= -p "$1") != Z* ]]; }
port_in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

stop_pid_file() {
  local pid
  pid=$(cat "$1" 2>/dev/null || true)
  rm -f "$1"
  pid_running "$pid" || return 0
  kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 100); do pid_running "$pid" || return 0; sleep 0.1; done
  kill -KILL "$pid" 2>/dev/null || true
}

stop_all() {
  local pid_file
  rm -f "$dir/state"
  # nginx's master removes its pid file itself; it is read before.
  stop_pid_file "$dir/nginx/nginx.pid"
  for pid_file in "$dir"/site*.pid; do
    [ -e "$pid_file" ] && stop_pid_file "$pid_file"
  done
  return 0
}

# Starts instance $1 on a free loopback port; its port once it listens.
start_instance() {
  local n=$1 db_port db_ca log=$dir/site$1.log
  db_port=$(state_value "$catalog_state" port)
  db_ca=$(state_value "$catalog_state" tls_ca)
  setsid "$site_program" --address 127.0.0.1 --port 0 --db-host 127.0.0.1 --db-port "$db_port" \
    ${db_ca:+--db-ca "$db_ca"} </dev/null >"$log" 2>&1 &
  echo $! >"$dir/site$n.pid"
  local pid=$! listening
  for _ in $(seq 100); do
    listening=$(sed -n 's|^qimubox-site: http://127\.0\.0\.1:\([0-9]*\)/.*|\1|p' "$log")
    [ -n "$listening" ] && { echo "$listening"; return 0; }
    pid_running "$pid" || break
    sleep 0.1
  done
  echo "site.sh: qimubox-site did not start; see $log" >&2
  return 1
}

write_nginx_config() {
  local user_line="# runs as the user who starts it"
  # Started by root, the workers would otherwise become nobody.
  [ "$(id -u)" -eq 0 ] && user_line="user $(id -un) $(id -gn);"
  sed -e "s|@USER@|$user_line|" -e "s|@DIR@|$dir|g" -e "s|@WWW@|$www|g" \
    -e "s|@PER_ADDRESS@|$per_address|g" -e "s|@PORT@|$1|g" \
    "$site_dir/nginx/site.conf.in" >"$dir/nginx/nginx.conf"
}

# Starts nginx on port $1; fails when it cannot, e.g. when the port is taken.
launch_nginx() {
  write_nginx_config "$1"
  nginx -q -e "$dir/nginx/error.log" -p "$dir/nginx" -c "$dir/nginx/nginx.conf" 2>>"$dir/nginx/error.log" || return 1
  for _ in $(seq 50); do
    [ -s "$dir/nginx/nginx.pid" ] && port_in_use "$1" && return 0
    sleep 0.1
  done
  return 1
}

start_nginx() {
  mkdir -p "$dir/nginx/temp"
  local n
  for ((n = 1; n <= instances; n++)); do
    echo "server 127.0.0.1:$(state_value "$dir/state.new" "site${n}_port");"
  done >"$dir/nginx/upstream.conf"
  if [ "$port" != auto ]; then
    if port_in_use "$port"; then
      echo "site.sh: port $port is taken; choose another with --port N (or auto)" >&2
      return 1
    fi
    launch_nginx "$port" && return 0
  else
    for _ in $(seq 20); do
      port=$((20000 + RANDOM % 30000))
      port_in_use "$port" && continue
      launch_nginx "$port" && return 0
    done
  fi
  echo "site.sh: nginx did not start; see $dir/nginx/error.log" >&2
  return 1
}

start() {
  [ -x "$site_program" ] || { echo "site.sh: no site program at $site_program (--site)" >&2; exit 1; }
  [ -d "$www" ] || { echo "site.sh: no folder $www (--www)" >&2; exit 2; }
  www=$(cd "$www" && pwd)
  [[ $www =~ ^[A-Za-z0-9._/+-]+$ ]] || { echo "site.sh: --www must be a path of letters, digits and . _ / + -" >&2; exit 2; }
  [ -n "$(state_value "$catalog_state" port)" ] || {
    echo "site.sh: no catalog server in $catalog_state; start one with catalog.sh (--catalog-state)" >&2
    exit 1
  }
  catalog_state=$(realpath "$catalog_state")
  stop_all
  local n instance_port
  umask 077
  {
    echo "www=$www"
    echo "catalog_state=$catalog_state"
    echo "instances=$instances"
  } >"$dir/state.new"
  for ((n = 1; n <= instances; n++)); do
    instance_port=$(start_instance "$n") || { stop_all; exit 1; }
    echo "site${n}_port=$instance_port" >>"$dir/state.new"
    echo "site${n}_pid=$(cat "$dir/site$n.pid")" >>"$dir/state.new"
  done
  start_nginx || { stop_all; exit 1; }
  {
    echo "port=$port"
    echo "nginx_pid=$(cat "$dir/nginx/nginx.pid")"
  } >>"$dir/state.new"
  mv "$dir/state.new" "$dir/state"
  echo "$port"
}

status() {
  local all=0 pid_file pid name
  for pid_file in "$dir/nginx/nginx.pid" "$dir"/site*.pid; do
    name=$(basename "$pid_file" .pid)
    [ "$name" = "site*" ] && continue
    pid=$(cat "$pid_file" 2>/dev/null || true)
    if pid_running "$pid"; then
      printf '%-9s running (pid %s)\n' "$name" "$pid"
    else
      printf '%-9s not running\n' "$name"
      all=1
    fi
  done
  [ -s "$dir/state" ] && echo "port=$(state_value "$dir/state" port)"
  return $all
}

case $command in
  start) start ;;
  stop) stop_all ;;
  status) status ;;
esac
