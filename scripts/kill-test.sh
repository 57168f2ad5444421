#!/usr/bin/env bash
# Stops the runtime with SIGKILL at random moments of a data database
# synchronisation that rebuilds a 200,000-row table, and of the conversion of a
# Jet data database, then checks after each stop that the file is whole
# (sqlite3's PRAGMA integrity_check), that no committed row is lost and that
# the next start works. Prints what it found, one line per stop, and a summary.
#
#   bash scripts/kill-test.sh [stops per scenario, default 40]
#
# Needs a built runtime (build/src/shell/OrvalisRuntime, or $ORV_RUNTIME), the
# sqlite3 tool, and for the conversion the Jet files of ../shared/fixtures/jet.
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
RUNTIME=${ORV_RUNTIME:-$ROOT/build/src/shell/OrvalisRuntime}
STOPS=${1:-40}
JET=${ORV_JET_FIXTURE:-$ROOT/../shared/fixtures/jet/nwind-jet3.mdb}
command -v sqlite3 >/dev/null || { echo "sqlite3 is missing (apt-get install sqlite3)"; exit 2; }
[ -x "$RUNTIME" ] || { echo "no runtime at $RUNTIME: build it first"; exit 2; }

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export XDG_STATE_HOME=$WORK/state QT_QPA_PLATFORM=offscreen
failures=0

fail() {
    echo "  FAULT: $*"
    failures=$((failures + 1))
}

# Milliseconds of one run of the runtime's --sync on a copy of a set-up.
time_run() {
    local start end
    start=$(date +%s%N)
    "$RUNTIME" --sync "$1" >/dev/null 2>&1
    end=$(date +%s%N)
    echo $(((end - start) / 1000000))
}

# Starts --sync and kills it after a random delay within the given
# milliseconds; prints the delay.
run_and_kill() {
    local res=$1 span=$2 delay
    delay=$((RANDOM * 32768 + RANDOM))
    delay=$((delay % span))
    "$RUNTIME" --sync "$res" >/dev/null 2>&1 &
    local pid=$!
    sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))"
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    echo "$delay"
}

schema() {
    sqlite3 "$1" < "$ROOT/src/resources/schema/resource_schema.sql"
    sqlite3 "$1" "INSERT INTO T_APPLICATION VALUES (2, 'RUNTIME', '1', NULL);"
}

# --- A synchronisation that changes the type of a column of 200,000 rows ------
sync_scenario() {
    local dir=$WORK/sync
    mkdir -p "$dir"
    schema "$dir/S.res"
    sqlite3 "$dir/S.res" "INSERT INTO T_FORM (PK_FORM, TABLE_NAME, NORDER) VALUES (1, 'BIG', 1);
        INSERT INTO T_FORM_FIELDS (PK_FORM_FIELD, FK_FORM, FIELD_NAME, FIELD_TYPE, NORDER, AUNIQUE)
        VALUES (1, 1, 'NAME', 1, 1, 0), (2, 1, 'QTY', 1, 2, 0), (3, 1, 'CODE', 1, 3, -1);"
    "$RUNTIME" --sync "$dir/S.res" >/dev/null || { fail "set-up run"; return; }
    sqlite3 "$dir/S.db" "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200000)
        INSERT INTO BIG (NAME, QTY, CODE) SELECT 'name ' || i, CAST(i % 1000 AS TEXT),
        'C' || i FROM n;"
    # The change: QTY from Text to Numeric (every row rebuilt and converted).
    sqlite3 "$dir/S.res" "UPDATE T_FORM_FIELDS SET FIELD_TYPE=2 WHERE FIELD_NAME='QTY';"
    cp "$dir/S.db" "$dir/pristine.db"
    local expect
    expect=$(sqlite3 "$dir/S.db" "SELECT count(*), sum(ID), sum(CAST(QTY AS INTEGER)), total(length(NAME)) FROM BIG")
    local span
    span=$(time_run "$dir/S.res")
    echo "synchronisation: 200,000 rows, an uninterrupted run takes $span ms; $STOPS stops within $((span * 3 / 2)) ms"
    span=$((span * 3 / 2))
    declare -A phases=()
    for ((k = 1; k <= STOPS; ++k)); do
        rm -f "$dir"/S.before-sync-* "$dir/S.db-journal"
        cp "$dir/pristine.db" "$dir/S.db"
        local delay phase
        delay=$(run_and_kill "$dir/S.res" "$span")
        local qty
        qty=$(sqlite3 "$dir/S.db" "SELECT lower(type) FROM pragma_table_info('BIG') WHERE name='QTY'" 2>/dev/null)
        if ls "$dir"/S.before-sync-*.partial >/dev/null 2>&1; then
            phase="during the copy"
        elif ! ls "$dir"/S.before-sync-*.db >/dev/null 2>&1; then
            phase="before the copy"
        elif [ "$qty" = "integer" ]; then
            phase="after the commit"
        else
            phase="copy made, change under way"
        fi
        phases[$phase]=$((${phases[$phase]:-0} + 1))
        local check rows
        check=$(sqlite3 "$dir/S.db" "PRAGMA integrity_check" 2>&1)
        rows=$(sqlite3 "$dir/S.db" "SELECT count(*), sum(ID), sum(CAST(QTY AS INTEGER)), total(length(NAME)) FROM BIG" 2>&1)
        echo "  stop $k at $delay ms, $phase: integrity $check, rows $([ "$rows" = "$expect" ] && echo kept || echo "LOST ($rows)")"
        [ "$check" = "ok" ] || fail "integrity after stop $k: $check"
        [ "$rows" = "$expect" ] || fail "rows after stop $k: $rows, expected $expect"
        for copy in "$dir"/S.before-sync-*.db; do
            [ -e "$copy" ] || continue
            [ "$(sqlite3 "$copy" "PRAGMA integrity_check")" = "ok" ] || fail "copy $copy is damaged"
        done
        if ! "$RUNTIME" --sync "$dir/S.res" >/dev/null 2>&1; then
            fail "the next start failed after stop $k"
            continue
        fi
        local after
        after=$(sqlite3 "$dir/S.db" "SELECT count(*), sum(ID), sum(QTY), total(length(NAME)) FROM BIG;
            SELECT count(*) FROM BIG WHERE typeof(QTY) <> 'integer';")
        [ "$after" = "$expect"$'\n'"0" ] || fail "after the next start: $after"
    done
    echo "synchronisation stops by phase:"
    for p in "${!phases[@]}"; do echo "  $p: ${phases[$p]}"; done
}

# --- The conversion of a Jet data database ---------------------------------------
migration_scenario() {
    if [ ! -f "$JET" ]; then
        echo "conversion: skipped, no Jet file at $JET"
        return
    fi
    local dir=$WORK/jet
    mkdir -p "$dir"
    schema "$dir/N.res"
    sqlite3 "$dir/N.res" "INSERT INTO T_FORM (PK_FORM, TABLE_NAME, NORDER) VALUES (1, 'Orders', 1);
        INSERT INTO T_FORM_FIELDS (PK_FORM_FIELD, FK_FORM, FIELD_NAME, FIELD_TYPE, NORDER) VALUES
        (1, 1, 'OrderID', 2, 1), (2, 1, 'CustomerID', 1, 2), (3, 1, 'OrderDate', 6, 3),
        (4, 1, 'Freight', 3, 4), (5, 1, 'ShipName', 1, 5), (6, 1, 'ShipCountry', 1, 6);"
    cp "$JET" "$dir/N.db"
    local span
    span=$(time_run "$dir/N.res")
    local expect
    expect=$(sqlite3 "$dir/N.db" "SELECT count(*), sum(OrderID), total(Freight) FROM Orders")
    echo "conversion: an uninterrupted run takes $span ms; $STOPS stops within $((span * 3 / 2)) ms"
    span=$((span * 3 / 2))
    declare -A phases=()
    for ((k = 1; k <= STOPS; ++k)); do
        rm -f "$dir"/N.db* "$dir"/N.jet-original* "$dir"/N.before-sync-*
        cp "$JET" "$dir/N.db"
        local delay phase
        delay=$(run_and_kill "$dir/N.res" "$span")
        if [ ! -e "$dir/N.db" ]; then
            phase="data database missing"
            fail "stop $k at $delay ms left no N.db"
        elif cmp -s "$dir/N.db" "$JET"; then
            phase="Jet file still in place"
        else
            phase="converted"
            local check
            check=$(sqlite3 "$dir/N.db" "PRAGMA integrity_check" 2>&1)
            [ "$check" = "ok" ] || fail "integrity after stop $k: $check"
            [ "$(sqlite3 "$dir/N.db" "SELECT count(*), sum(OrderID), total(Freight) FROM Orders")" = "$expect" ] ||
                fail "rows of Orders after stop $k"
        fi
        phases[$phase]=$((${phases[$phase]:-0} + 1))
        echo "  stop $k at $delay ms: $phase"
        if ! "$RUNTIME" --sync "$dir/N.res" >/dev/null 2>&1; then
            fail "the next start failed after stop $k"
            continue
        fi
        [ "$(sqlite3 "$dir/N.db" "SELECT count(*), sum(OrderID), total(Freight) FROM Orders")" = "$expect" ] ||
            fail "rows of Orders after the next start ($k)"
        local kept
        kept=$(ls "$dir"/N.jet-original*.mdb 2>/dev/null | wc -l)
        [ "$kept" = 1 ] || fail "$kept copies of the original after stop $k"
        cmp -s "$dir/N.jet-original.mdb" "$JET" || fail "the original kept differs after stop $k"
    done
    echo "conversion stops by phase:"
    for p in "${!phases[@]}"; do echo "  $p: ${phases[$p]}"; done
}

sync_scenario
migration_scenario
echo "faults: $failures"
[ "$failures" = 0 ]
