# SQLite for the car park's store: Debian 12's source package `sqlite3`, fetched with an apt
# configuration of the project's own (a deb-src line; the machine's sources stay as they are),
# and its amalgamation (sqlite3.c, sqlite3.h) made once with tclsh. Everything lives below
# build/sqlite/ of the repository and is never committed; CMake's TAVO_SQLITE_DIR points at
# build/sqlite/amalgamation. Sourced by scripts/test-all and scripts/run-station after
# scripts/lib/common.sh, before they configure.

# ensure_sqlite_amalgamation REPO: makes REPO/build/sqlite/amalgamation when it is not there
# (as root, on Debian 12). A step that cannot be done says which, and the function fails.
ensure_sqlite_amalgamation() {
    local repo=$1
    local top=$repo/build/sqlite
    local out=$top/amalgamation
    [ -f "$out/sqlite3.c" ] && [ -f "$out/sqlite3.h" ] && return 0
    local mirror=${TAVO_DEBIAN_MIRROR:-http://deb.debian.org/debian}
    local log=$top/fetch.log
    ensure_packages dpkg-dev tcl || { echo "sqlite: installing dpkg-dev and tcl failed" >&2; return 1; }
    local a=$top/apt
    rm -rf "$a" "$top/source" && mkdir -p "$a/empty" "$a/state/lists/partial" \
        "$a/cache/archives/partial" "$top/source" || return 1
    : >"$a/state/status"
    echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror bookworm main" \
        >"$a/sources.list"
    local apt=(apt-get -q -o Dir::Etc::SourceList="$a/sources.list"
        -o Dir::Etc::SourceParts="$a/empty" -o Dir::Etc::Preferences="$a/empty/none"
        -o Dir::Etc::PreferencesParts="$a/empty" -o Dir::State="$a/state"
        -o Dir::State::status="$a/state/status" -o Dir::Cache="$a/cache"
        -o APT::Sandbox::User=root)
    echo "== fetching SQLite's source (Debian's sqlite3)"
    timeout 1800 "${apt[@]}" update >"$log" 2>&1 ||
        { tail -n 20 "$log" >&2; echo "sqlite: apt-get update failed" >&2; return 1; }
    (cd "$top/source" && timeout 1800 "${apt[@]}" source sqlite3) >>"$log" 2>&1 ||
        { tail -n 20 "$log" >&2; echo "sqlite: apt-get source sqlite3 failed" >&2; return 1; }
    local tree
    tree=$(find "$top/source" -mindepth 1 -maxdepth 1 -type d -name 'sqlite3-*' | head -n 1)
    [ -n "$tree" ] || { echo "sqlite: no unpacked sqlite3 source" >&2; return 1; }
    # The amalgamation is a make target of the source tree; its generators are Tcl scripts.
    echo "== making SQLite's amalgamation"
    (cd "$tree" && ./configure --disable-tcl TCLSH_CMD=tclsh && make sqlite3.c) >>"$log" 2>&1 ||
        { tail -n 20 "$log" >&2; echo "sqlite: making the amalgamation failed" >&2; return 1; }
    mkdir -p "$out.new" && cp "$tree/sqlite3.c" "$tree/sqlite3.h" "$out.new/" || return 1
    rm -rf "$out" && mv "$out.new" "$out" || return 1
    rm -rf "$top/source" "$a/cache"
    echo "== SQLite amalgamation in $out"
}
