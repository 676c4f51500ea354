# Sourced by the tests and the benchmark: a private PostgreSQL 15 cluster in
# a scratch folder under /tmp, reached only through its own socket folder
# (no TCP), stopped and removed whatever happens (EXIT trap).
#   cluster_start BUILD    builds the extension in BUILD with the project's
#                          CMake (the build the packages ship), and sets
#                          PGHOST, PGPORT, PGUSER, PGDATABASE and CLUSTER_DIR
# The server is a private copy of the system's PostgreSQL 15 that finds the
# extension as BUILD made it: PostgreSQL finds its share and lib folders
# beside its own binaries, so a copy of them with the system's files linked
# in, and the extension installed there by cmake --install, needs no root
# and leaves the system's folders alone. The server refuses to run as root:
# as root it runs as the user nobody, which owns the scratch folder.
PG_SYSTEM=/usr/lib/postgresql/15
PG_SYSTEM_SHARE=/usr/share/postgresql/15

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

# The extension built in $1, and a server under $CLUSTER_DIR/server that loads it.
cluster_stage() {
    local build=$1 top server
    top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
    cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
        -DPICMASK_BUILD_TESTS=OFF -DPICMASK_POSTGRES=ON -DPICMASK_QT=OFF -DPICMASK_PYTHON=OFF \
        -DPICMASK_PG_CONFIG="$PG_SYSTEM/bin/pg_config" -DPICMASK_POSTGRES_TESTS=ON >/dev/null
    cmake --build "$build" --target picmask_postgres picmask -j "${JOBS:-2}" >/dev/null
    server=$CLUSTER_DIR/server
    mkdir -p "$server/lib/postgresql/15/lib" "$server/share/postgresql/15/extension"
    cp -a "$PG_SYSTEM/bin" "$server/lib/postgresql/15/bin"
    # The system's files, but for a picmask installed there, which this build's replaces.
    local entry
    for entry in "$PG_SYSTEM/lib/"*; do
        [[ $(basename "$entry") == picmask* ]] || ln -s "$entry" "$server/lib/postgresql/15/lib/"
    done
    for entry in "$PG_SYSTEM_SHARE"/*; do
        [ "$(basename "$entry")" = extension ] || ln -s "$entry" "$server/share/postgresql/15/"
    done
    for entry in "$PG_SYSTEM_SHARE/extension/"*; do
        [[ $(basename "$entry") == picmask* ]] || ln -s "$entry" "$server/share/postgresql/15/extension/"
    done
    cmake --install "$build" --component postgresql --prefix "$server" >/dev/null
    PG_BIN=$server/lib/postgresql/15/bin
}

cluster_start() {
    CLUSTER_DIR=$(mktemp -d /tmp/picmask-pg.XXXXXX)
    trap cluster_stop EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    trap 'exit 129' HUP
    chmod 755 "$CLUSTER_DIR"
    cluster_stage "$1"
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
