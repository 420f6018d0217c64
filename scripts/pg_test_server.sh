#!/usr/bin/env bash
# The test tier's own PostgreSQL server: a cluster in DIR, reached only through a socket in
# DIR (no TCP port), run by an unprivileged user (postgres when we are root, since the
# server refuses root). Its superuser, postgres, connects without a password; every other
# role needs its password (scram-sha-256), so a wrong one can be tried.
#   start DIR          a new cluster in DIR (anything there before is stopped and removed)
#   stop DIR           stops it and removes DIR
#   halt DIR           stops the server and keeps its data (an outage)
#   resume DIR         starts a halted server again
#   run DIR CMD...     start, CMD with TARVO_PG_HOST=DIR, stop: even when CMD fails
set -euo pipefail

bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -x "$bin/initdb" ] || { echo "pg_test_server: no PostgreSQL server (apt-get install postgresql)" >&2; exit 1; }

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

stop() {
  local dir=$1
  if [ -f "$dir/data/postmaster.pid" ]; then
    as_owner "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
}

start() {
  local dir=$1
  stop "$dir"
  mkdir -p "$dir"
  chmod 755 "$dir"
  [ "$(id -u)" -eq 0 ] && chown postgres: "$dir"
  as_owner "$bin/initdb" -D "$dir/data" -U postgres -A trust -N -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 ||
    { cat "$dir/initdb.log" >&2; exit 1; }
  cat >"$dir/data/pg_hba.conf" <<HBA
local all postgres trust
local all all scram-sha-256
HBA
  cat >>"$dir/data/postgresql.conf" <<CONF
listen_addresses = ''
unix_socket_directories = '$dir'
max_connections = 100
CONF
  as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 start >/dev/null ||
    { cat "$dir/server.log" >&2; exit 1; }
  echo "$dir"
}

case "${1:-}" in
  start) start "$2" ;;
  stop) stop "$2" ;;
  halt) as_owner "$bin/pg_ctl" -D "$2/data" -m fast -w stop >/dev/null ;;
  resume) as_owner "$bin/pg_ctl" -D "$2/data" -l "$2/server.log" -w -t 60 start >/dev/null ;;
  run)
    dir=$2
    shift 2
    trap 'stop "$dir"' EXIT
    start "$dir" >/dev/null
    TARVO_PG_HOST=$dir "$@"
    ;;
  *) echo "usage: $0 start|stop|halt|resume DIR | run DIR CMD..." >&2; exit 2 ;;
esac
