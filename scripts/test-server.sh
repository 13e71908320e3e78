#!/usr/bin/env bash
# A private Firebird 3 server for the tests of the server path.
#
# Usage: scripts/test-server.sh start DIR   start a server whose files all live in DIR (made if
#                                           missing, best a fresh empty folder) and write DIR/env
#        scripts/test-server.sh stop DIR    stop the server started in DIR (nothing to do if none)
#
# DIR/env, for `source`, sets
#   TOLVANA_TEST_FB_SERVER    "localhost/PORT": a database on it is "localhost/PORT:/path/x.fdb"
#   TOLVANA_TEST_FB_PASSWORD  the SYSDBA password, random for each start
#
# The server runs as the user that calls `start`, so it can create databases wherever the tests
# can, and it listens on 127.0.0.1 only. It never uses the system's configuration, security
# database or lock folder: DIR/root is its FIREBIRD root (firebird.conf, databases.conf, the
# security database), DIR/lock its FIREBIRD_LOCK, DIR/server.log its output. The only shared place
# it writes to is Firebird's own log, whose folder the Debian build fixes (/var/log/firebird) and
# which an ordinary user may not be able to write (the server then just keeps no log there).
set -euo pipefail

fb_lib=/usr/lib/x86_64-linux-gnu/firebird/3.0
fb_server=/usr/sbin/firebird
start_timeout=30
stop_timeout=20

die() {
  echo "test-server: $*" >&2
  exit 1
}

usage() {
  echo "usage: $0 start|stop DIR" >&2
  exit 2
}

# A zombie still answers kill -0, and nobody may reap it here, so it counts as gone.
alive() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  [ "${stat%% *}" != Z ]
}

port_in_use() {
  ss -Hltn "sport = :$1" 2>/dev/null | grep -q .
}

# The server does not exit when its port is taken: it stays up without listening.
port_taken_by_another() {
  local listeners
  listeners=$(ss -Hltnp "sport = :$1" 2>/dev/null) || return 1
  [ -n "$listeners" ] && ! grep -q "pid=$2," <<<"$listeners"
}

write_config() {
  local dir=$1 port=$2 root=$1/root
  rm -rf "$root"
  mkdir -p "$root" "$dir/lock" "$dir/tmp"
  # Read-only parts come straight from the installed server. The character sets module is looked
  # up under the root, and the engine defines none of its character sets (ISO8859_1, WIN1252...)
  # when that module is reached through a symbolic link: it gets a copy.
  local item
  for item in firebird.msg plugins UDF; do
    if [ -e "$fb_lib/$item" ]; then ln -s "$fb_lib/$item" "$root/$item"; fi
  done
  mkdir "$root/intl"
  cp "$fb_lib/intl/libfbintl.so" "$fb_lib/intl/fbintl.conf" "$root/intl/"
  cp /etc/firebird/3.0/plugins.conf "$root/plugins.conf"
  if [ -e /etc/firebird/3.0/fbtrace.conf ]; then cp /etc/firebird/3.0/fbtrace.conf "$root/"; fi
  cat >"$root/firebird.conf" <<EOF
RemoteServicePort = $port
RemoteBindAddress = 127.0.0.1
SecurityDatabase = $root/security3.fdb
AuthServer = Srp
UserManager = Srp
UdfAccess = None
EOF
  cat >"$root/databases.conf" <<EOF
security.db = $root/security3.fdb
{
	RemoteAccess = false
}
EOF
}

# The embedded engine reads DIR/root/firebird.conf, so the user lands in our security database.
create_security_database() {
  local dir=$1 password=$2 output
  if ! output=$(FIREBIRD="$dir/root" FIREBIRD_LOCK="$dir/lock" FIREBIRD_TMP="$dir/tmp" \
      isql-fb -q -bail -user SYSDBA 2>&1 <<EOF
create database '$dir/root/security3.fdb';
create user SYSDBA password '$password' using plugin Srp;
commit;
EOF
  ); then
    die "cannot create the security database in $dir/root: $output"
  fi
}

# Bounded: whatever else listens on the port may take the connection and never answer.
probe() {
  local port=$1 password=$2
  timeout 5 fbsvcmgr "localhost/$port:service_mgr" user SYSDBA password "$password" \
    info_server_version >/dev/null 2>&1
}

start() {
  local dir=$1
  [ -x "$fb_server" ] || die "$fb_server is missing (package firebird3.0-server)"
  command -v isql-fb >/dev/null || die "isql-fb is missing (package firebird3.0-utils)"
  command -v fbsvcmgr >/dev/null || die "fbsvcmgr is missing (package firebird3.0-utils)"
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  chmod 700 "$dir" # env holds the password
  if [ -f "$dir/pid" ] && alive "$(cat "$dir/pid")"; then
    die "a server already runs from $dir (pid $(cat "$dir/pid"))"
  fi

  local password
  password=$(LC_ALL=C tr -dc 'A-Za-z0-9' </dev/urandom | head -c 24 || true)
  [ ${#password} -eq 24 ] || die "cannot make a random password"

  # A free port can be taken between the look and the bind: then another port is tried.
  local port pid deadline
  for _ in 1 2 3 4 5; do
    port=$((20000 + RANDOM % 40000))
    port_in_use "$port" && continue
    write_config "$dir" "$port"
    create_security_database "$dir" "$password"
    (
      export FIREBIRD="$dir/root" FIREBIRD_LOCK="$dir/lock" FIREBIRD_TMP="$dir/tmp"
      cd "$dir"
      exec setsid "$fb_server" </dev/null >>"$dir/server.log" 2>&1
    ) &
    pid=$!
    echo "$pid" >"$dir/pid"
    deadline=$((SECONDS + start_timeout))
    while alive "$pid"; do
      if port_taken_by_another "$port" "$pid"; then
        stop "$dir"
        break
      fi
      probe "$port" "$password" && break
      if ((SECONDS >= deadline)); then
        stop "$dir"
        die "the server on port $port did not accept connections within ${start_timeout}s" \
          "(see $dir/server.log and /var/log/firebird)"
      fi
      sleep 0.2
    done
    if alive "$pid"; then
      cat >"$dir/env" <<EOF
TOLVANA_TEST_FB_SERVER=localhost/$port
TOLVANA_TEST_FB_PASSWORD=$password
EOF
      echo "test-server: Firebird listens on localhost/$port (pid $pid)"
      return 0
    fi
    echo "test-server: the server could not have port $port; trying another" >&2
    rm -f "$dir/pid"
  done
  die "the server did not start (see $dir/server.log)"
}

stop() {
  local dir=$1 pid deadline
  [ -f "$dir/pid" ] || return 0
  pid=$(cat "$dir/pid")
  if alive "$pid"; then
    kill -TERM "$pid" 2>/dev/null || true
    deadline=$((SECONDS + stop_timeout))
    while alive "$pid" && ((SECONDS < deadline)); do
      sleep 0.2
    done
    if alive "$pid"; then
      echo "test-server: the server (pid $pid) ignored SIGTERM; killing it" >&2
      kill -KILL "$pid" 2>/dev/null || true
      sleep 0.2
    fi
  fi
  rm -f "$dir/pid" "$dir/env"
}

[ $# -eq 2 ] || usage
case $1 in
start) start "$2" ;;
stop) stop "$2" ;;
*) usage ;;
esac
