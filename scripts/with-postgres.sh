#!/usr/bin/env bash
# with-postgres.sh COMMAND...: starts a throwaway PostgreSQL 15 cluster on loopback as an
# unprivileged user, runs COMMAND with TINTORA_TEST_PG set to its connection string, and removes
# the cluster whatever the result.
set -euo pipefail
pgbin=/usr/lib/postgresql/15/bin
# A free loopback port unless one is given, so several runs can share the machine.
port=${TINTORA_PG_PORT:-$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')}
password=tintora-test
# The allocator settings the README asks of a production cluster: a backend keeps up to 8 MiB of
# freed memory instead of handing it back to the system after every statement, which made the same
# search several times slower on one connection than on another. TINTORA_PG_TUNABLES= (empty)
# starts the cluster without them.
pg_tunables=${TINTORA_PG_TUNABLES-glibc.malloc.trim_threshold=8388608:glibc.malloc.mmap_threshold=8388608}
# Tests run without fsync (TINTORA_PG_FSYNC unset); scripts/bench.sh measures with the cluster's
# default, on, as a factory runs it.
fsync=${TINTORA_PG_FSYNC:-off}
data=$(mktemp -d /tmp/tintora-pg.XXXXXX)
chmod 755 "$data"

as_pg() {
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}
[ "$(id -u)" -eq 0 ] && chown postgres "$data"

cleanup() {
    as_pg "$pgbin/pg_ctl" -D "$data/db" -m immediate stop >/dev/null 2>&1 || true
    rm -rf "$data"
}
trap cleanup EXIT

echo "$password" > "$data/pw"
[ "$(id -u)" -eq 0 ] && chown postgres "$data/pw"
as_pg "$pgbin/initdb" -D "$data/db" -U tintora --pwfile="$data/pw" -A scram-sha-256 -E UTF8 \
    --locale=C.UTF-8 >/dev/null
as_pg env GLIBC_TUNABLES="$pg_tunables" "$pgbin/pg_ctl" -D "$data/db" -l "$data/log" -w \
    -o "-c listen_addresses=127.0.0.1 -c port=$port -c unix_socket_directories=$data -c max_connections=300 -c fsync=$fsync" \
    start >/dev/null

export TINTORA_TEST_PG="Provider=PostgreSQL;Host=127.0.0.1;Port=$port;Database=postgres;User ID=tintora;Password=$password"
export PGPASSWORD=$password
set +e
"$@"
status=$?
set -e
# A statement sent inside a transaction that already failed means a refusal path went on
# writing instead of ending its transaction: that fails the run, whatever the tests said.
if grep -q "current transaction is aborted" "$data/log"; then
    echo "PostgreSQL: statements were sent inside an aborted transaction:"
    grep -A1 "current transaction is aborted" "$data/log" | sed -n 's/^.*STATEMENT: *//p' \
        | sort | uniq -c | sort -rn | head -n 20
    [ "$status" -ne 0 ] || status=1
fi
exit $status
