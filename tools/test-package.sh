#!/usr/bin/env bash
# Builds the two Debian packages (a Release build in build-package/, without
# tests and benchmarks): qimubox, the client, and qimubox-server, the server
# kit. Checks what each would pull onto a bare system: the client no
# database server, nginx or HAProxy; the server those, and nothing of Qt's
# widgets. Installs both with apt-get and tries them as a user would: starts
# the demo catalog from the installed share/qimubox, the site beside it (the
# installed site.sh: nginx and the installed qimubox-site), and the installed
# client under Xvfb. The splash window must appear and close with exit code
# 0 from its × button; a second run logs in, waits for the main window and
# closes it with its ×. Both
# packages are removed again at the end. Run as root or with sudo available.
#   QIMUBOX_DB_PORT, QIMUBOX_SITE_PORT  ports of the demo (default: free ones);
#   the package's client is built for them.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=build-package
share=/usr/share/qimubox
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

fail() { echo "test-package: $*" >&2; exit 1; }
free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
db_port=${QIMUBOX_DB_PORT:-$(free_port)}
site_port=${QIMUBOX_SITE_PORT:-$(free_port)}

# ---------------------------------------------------------------- the package
bash tools/install-deps.sh
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DQIMUBOX_BUILD_TESTS=OFF -DQIMUBOX_BUILD_BENCH=OFF \
  -DQIMUBOX_DB_PORT="$db_port" -DQIMUBOX_STATS_HOST="127.0.0.1:$site_port" "${launcher[@]}"
cmake --build "$build_dir" -j"$(nproc)"
rm -f "$build_dir"/*.deb
(cd "$build_dir" && cpack -G DEB)
client_deb=$(cd "$build_dir" && echo qimubox_*.deb)
server_deb=$(cd "$build_dir" && echo qimubox-server_*.deb)
# A file installed without a component would land in a third package.
debs=("$build_dir"/*.deb)
[ ${#debs[@]} -eq 2 ] && [ -f "$build_dir/$client_deb" ] && [ -f "$build_dir/$server_deb" ] ||
  fail "cpack made ${debs[*]##*/}, not just qimubox_*.deb and qimubox-server_*.deb"
echo "$client_deb Depends: $(dpkg-deb -f "$build_dir/$client_deb" Depends)"
echo "$server_deb Depends: $(dpkg-deb -f "$build_dir/$server_deb" Depends)"

# Fails unless installing DEB (with its Recommends) onto a system that has no
# package yet would bring every name of MUST and none that matches the
# extended regular expression MUST_NOT; apt plans it against an empty status file.
expect_pulled_in() {
  local deb=$1 must_not=$2 name unwanted
  shift 2
  : >"$work/empty-status"
  apt-get install --simulate -q -o Dir::State::status="$work/empty-status" "./$build_dir/$deb" >"$work/plan" 2>&1 ||
    fail "apt-get cannot plan the installation of $deb: $(tail -n 3 "$work/plan")"
  sed -n 's/^Inst \([^ ]*\) .*/\1/p' "$work/plan" >"$work/pulled"
  for name in "$@"; do
    grep -qx -- "$name" "$work/pulled" || fail "$deb would not bring $name"
  done
  unwanted=$(grep -xE -- "$must_not" "$work/pulled" | tr '\n' ' ' || true)
  [ -z "$unwanted" ] || fail "$deb would bring $unwanted"
  echo "$deb brings $(wc -l <"$work/pulled") packages onto a bare system"
}
expect_pulled_in "$client_deb" 'mariadb-server.*|nginx.*|haproxy' qimubox libqt6widgets6
expect_pulled_in "$server_deb" 'libqt6widgets.*|libqt6gui.*|qimubox' qimubox-server mariadb-server nginx haproxy

# ---------------------------------------------------------------- installed
client_pid= xvfb_pid=
cleanup() {
  local pid
  [ -x "$share/site.sh" ] && bash "$share/site.sh" stop --dir "$work/site" || true
  for pid in "$client_pid" "$xvfb_pid"; do
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  done
  [ -x "$share/catalog.sh" ] && bash "$share/catalog.sh" stop --datadir "$work/catalog" || true
  "${sudo_cmd[@]}" apt-get remove -y -q qimubox qimubox-server >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

# --reinstall: packages of the same version left by an interrupted run are replaced.
(cd "$build_dir" && "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y -q --reinstall "./$client_deb" "./$server_deb")
# Fails unless PACKAGE installed each FILE.
expect_owner() {
  local package=$1 file owner
  shift
  for file in "$@"; do
    [ -e "$file" ] || fail "$package did not install $file"
    owner=$(dpkg-query -S "$file" 2>/dev/null | cut -d: -f1)
    [ "$owner" = "$package" ] || fail "$file belongs to '$owner', not to $package"
  done
}
expect_owner qimubox /usr/bin/qimubox "$share/catalog-ca.pem" /usr/share/applications/org.qimubox.qimubox.desktop \
  /usr/share/metainfo/org.qimubox.qimubox.metainfo.xml /usr/share/icons/hicolor/{48x48,128x128,256x256}/apps/qimubox.png
expect_owner qimubox-server /usr/bin/qimubox-site /usr/bin/qimubox-admin "$share/catalog.sh" "$share/cluster.sh" \
  "$share/site.sh" "$share/nginx/site.conf.in" \
  "$share/sql/10-schema.sql" "$share/demo/catalog.sql" "$share/www/icons/icon01.png" \
  "$share/tls/demo-only-ca.pem" "$share/tls/demo-only-server-cert.pem" "$share/tls/demo-only-server-key.pem"
desktop-file-validate /usr/share/applications/org.qimubox.qimubox.desktop
appstreamcli validate --no-net /usr/share/metainfo/org.qimubox.qimubox.metainfo.xml

bash "$share/catalog.sh" start --port "$db_port" --datadir "$work/catalog" --data demo \
  --site-url "http://127.0.0.1:$site_port"
# The installed site.sh serves the installed demo pictures and starts the
# installed qimubox-site, which checks the catalog server against the CA in
# the catalog's state file.
bash "$share/site.sh" start --dir "$work/site" --port "$site_port" --catalog-state "$work/catalog/state" >/dev/null
curl -fsS -o /dev/null "http://127.0.0.1:$site_port/icons/icon01.png" || fail "the site does not serve $share/www"
curl -fsS "http://127.0.0.1:$site_port/hezi/tongji.php?return=times3" >/dev/null || fail "the site does not count"

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=:$(<"$work/display")
export XDG_RUNTIME_DIR=$work

# Prints the id of the client's first visible window that matches, e.g.
# wait_for_window --name PATTERN.
wait_for_window() {
  timeout 30 xdotool search --sync --all --onlyvisible --pid "$client_pid" "$@" | head -n 1 || true
}
# Clicks at (x, y) of the window, as a user's mouse would.
click() { xdotool mousemove --window "$1" "$2" "$3" click 1; }
# Waits for the client to end and checks its exit code.
expect_exit_zero() {
  local code=0
  for _ in $(seq 200); do kill -0 "$client_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$client_pid" 2>/dev/null && fail "the client did not end after $1"
  wait "$client_pid" || code=$?
  client_pid=
  [ "$code" -eq 0 ] || fail "the client ended with exit code $code after $1"
}

# The splash window: 818 × 519 and the only window, closed with its × at (787, 11).
qimubox & client_pid=$!
splash=$(wait_for_window --classname '^qimubox$')
[ -n "$splash" ] || fail "no splash window appeared"
geometry=$(xdotool getwindowgeometry "$splash" | sed -n 's/.*Geometry: //p')
[ "$geometry" = 818x519 ] || fail "the first window is $geometry, not the splash window's 818x519"
echo "Splash window $splash appeared ($geometry)"
click "$splash" 801 25
expect_exit_zero "the splash window's ×"

# Logging in reaches the demo catalog; the main window's × (964, 7) ends the program.
qimubox & client_pid=$!
splash=$(wait_for_window --classname '^qimubox$')
[ -n "$splash" ] || fail "no splash window appeared"
click "$splash" 414 303
main=$(wait_for_window --name '^栖木坊软件盒子v1\.0$')
[ -n "$main" ] || fail "the main window did not open after 进入软件"
echo "Main window $main appeared: $(xdotool getwindowname "$main")"
click "$main" 978 21
expect_exit_zero "the main window's ×"

echo "test-package: $client_deb and $server_deb installed, started and closed (${SECONDS}s)"
