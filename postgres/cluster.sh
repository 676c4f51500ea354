# Sourced by the tests and the benchmark: a private PostgreSQL 15 cluster in
# a scratch folder under /tmp, reached only through its own socket folder
# (no TCP), stopped and removed whatever happens (EXIT trap).
#   cluster_start          sets PGHOST, PGPORT, PGUSER, PGDATABASE and CLUSTER_DIR
# The server refuses to run as root: as root it runs as the user nobody,
# which owns the scratch folder.
PG_BIN=${PG_BIN:-/usr/lib/postgresql/15/bin}

cluster_as_server() {
    if [ "$(id -u)" -eq 0 ]; then
        (cd "$CLUSTER_DIR" && runuser -u nobody -- "$@")
    else
        (cd "$CLUSTER_DIR" && "$@")
    fi
}

cluster_stop() {
    [ -n "${CLUSTER_DIR:-}" ] || return 0
    if [ -f "$CLUSTER_DIR/data/postmaster.pid" ]; then
        cluster_as_server "$PG_BIN/pg_ctl" -D "$CLUSTER_DIR/data" -m fast -w stop >/dev/null 2>&1 ||
            cluster_as_server "$PG_BIN/pg_ctl" -D "$CLUSTER_DIR/data" -m immediate -w stop >/dev/null 2>&1
    fi
    rm -rf "$CLUSTER_DIR"
    CLUSTER_DIR=
}

cluster_start() {
    CLUSTER_DIR=$(mktemp -d /tmp/picmask-pg.XXXXXX)
    trap cluster_stop EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    trap 'exit 129' HUP
    chmod 755 "$CLUSTER_DIR"
    [ "$(id -u)" -eq 0 ] && chown nobody "$CLUSTER_DIR"
    if ! cluster_as_server "$PG_BIN/initdb" -D "$CLUSTER_DIR/data" -U picmask -A trust -E UTF8 \
            --locale=C --no-sync >"$CLUSTER_DIR/initdb.log" 2>&1; then
        cat "$CLUSTER_DIR/initdb.log" >&2
        return 1
    fi
    if ! cluster_as_server "$PG_BIN/pg_ctl" -D "$CLUSTER_DIR/data" -l "$CLUSTER_DIR/server.log" -w \
            -o "-c listen_addresses='' -k $CLUSTER_DIR -p 54321 -c fsync=off -c max_worker_processes=8 -c max_parallel_workers=4" \
            start >/dev/null; then
        cat "$CLUSTER_DIR/server.log" >&2
        return 1
    fi
    export PGHOST=$CLUSTER_DIR PGPORT=54321 PGUSER=picmask PGDATABASE=postgres
}
