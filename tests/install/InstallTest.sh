#!/usr/bin/env bash
# Installs the built tree into a temporary DESTDIR under /usr and checks what a desktop and a user
# see of it. Usage: InstallTest.sh BUILD-TREE SOURCE-TREE
set -euo pipefail
build=$(realpath "$1")
source_tree=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
prefix=$root/usr
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
check() { local what=$1; shift; if "$@"; then echo "ok: $what"; else fail "$what"; fi; }

DESTDIR=$root cmake --install "$build" --prefix /usr >"$work/install.log"

# The layout.
for file in bin/quillmere bin/quillmere-cli lib/quillmere/libquillmere-vdrive.so \
    lib/quillmere/quillmere-cli-audio.so share/quillmere/languages/ENGLISH.ini \
    share/quillmere/languages/GERMAN.ini share/applications/org.quillmere.Quillmere.desktop \
    share/mime/packages/quillmere-project.xml share/metainfo/org.quillmere.Quillmere.metainfo.xml \
    share/icons/hicolor/scalable/apps/quillmere.svg \
    share/icons/hicolor/48x48/apps/quillmere.png share/icons/hicolor/256x256/apps/quillmere.png \
    share/icons/hicolor/scalable/mimetypes/application-x-quillmere-project.svg \
    share/icons/hicolor/48x48/mimetypes/application-x-quillmere-project.png \
    share/man/man1/quillmere.1.gz share/man/man1/quillmere-cli.1.gz \
    share/bash-completion/completions/quillmere-cli share/doc/quillmere/copyright; do
    [[ -e $prefix/$file ]] || fail "missing $file"
done
if grep -rlF --include='*.desktop' --include='*.xml' "$build" "$prefix/share" >/dev/null; then
    fail "installed text files name the build tree"
fi
for program in "$prefix"/bin/* "$prefix"/lib/quillmere/*.so; do
    if readelf -d "$program" | grep -E 'R(UN)?PATH' | grep -qF "$build"; then
        fail "$program keeps a search path into the build tree"
    fi
done

# The desktop's validators.
check "desktop-file-validate" desktop-file-validate "$prefix/share/applications/org.quillmere.Quillmere.desktop"
check "appstreamcli validate" appstreamcli validate --no-net --explain \
    "$prefix/share/metainfo/org.quillmere.Quillmere.metainfo.xml"
check "appstreamcli validate-tree" appstreamcli validate-tree --no-net "$root"

# The project type, as a desktop sees it through XDG_DATA_DIRS; the program opens it.
update-mime-database "$prefix/share/mime"
update-desktop-database "$prefix/share/applications" 2>/dev/null
mkdir -p "$work/home/.local/share" "$work/files"
printf 'QMTB' >"$work/files/holiday photos.kvx"
xdg() {
    env -i PATH=/usr/bin:/bin HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" \
        XDG_DATA_DIRS="$prefix/share" XDG_CONFIG_DIRS="$work/none" "$@"
}
type=$(xdg xdg-mime query filetype "$work/files/holiday photos.kvx" || true)
check "xdg-mime filetype ($type)" test "$type" = application/x-quillmere-project
handler=$(xdg xdg-mime query default application/x-quillmere-project || true)
check "xdg-mime default ($handler)" test "$handler" = org.quillmere.Quillmere.desktop

# The installed programs, from the prefix alone: a burn of the sample compilation onto the
# virtual recorder, read back; the window program's version, offscreen.
cp -r "$source_tree/samples/compilation" "$work/files/compilation"
run() {
    (cd "$work" && env -i PATH="$prefix/bin:/usr/bin:/bin" HOME="$work/home" \
        QUILLMERE_VDRIVE_DIR="$work/vdrive" QT_QPA_PLATFORM=offscreen \
        ASAN_OPTIONS="${ASAN_OPTIONS:-}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-}" "$@")
}
check "vdrive insert" run quillmere-cli vdrive insert dvd+r
drives=$(run quillmere-cli drives 2>&1 || true)
echo "$drives"
check "the virtual recorder comes from the prefix" grep -qF "$prefix/lib/quillmere/libquillmere-vdrive.so" <<<"$drives"
check "burn with verification" run quillmere-cli burn --volume INSTALLED --verify files/compilation
check "export" run quillmere-cli vdrive export disc.iso
# isoinfo prints Joliet names in Latin-1.
listing=$(isoinfo -J -f -i "$work/disc.iso" 2>/dev/null | iconv -f latin1 -t utf-8 || true)
missing=0
while IFS= read -r file; do
    grep -qxF "/compilation/${file#./}" <<<"$listing" || { echo "not on the disc: $file" >&2; missing=1; }
done < <(cd "$work/files/compilation" && find . -type f)
check "the disc holds every file of the compilation" test "$missing" = 0
isoinfo -J -i "$work/disc.iso" -x /compilation/README.txt >"$work/README.read" 2>/dev/null || true
check "a file reads back unchanged" cmp -s "$work/README.read" "$work/files/compilation/README.txt"
check "isoinfo volume name" bash -c "isoinfo -d -i '$work/disc.iso' | grep -q 'Volume id: INSTALLED'"
cli_version=$(run quillmere-cli --version || true)
check "quillmere-cli --version ($cli_version)" grep -q '^quillmere-cli ' <<<"$cli_version"
version=$(run quillmere --version || true)
check "quillmere --version ($version)" grep -q '^quillmere [0-9]' <<<"$version"
help=$(run quillmere --help || true)
check "quillmere --help" grep -q -- '--burn-image' <<<"$help"

# The installed window program keeps its files in the per-user folders, even in a prefix it may
# write to; it runs until it is stopped.
mkdir -m 700 "$work/run"
(cd "$work" && env -i PATH="$prefix/bin:/usr/bin:/bin" HOME="$work/home" XDG_RUNTIME_DIR="$work/run" \
    QUILLMERE_VDRIVE_DIR="$work/vdrive" QT_QPA_PLATFORM=offscreen ASAN_OPTIONS="${ASAN_OPTIONS:-}" \
    UBSAN_OPTIONS="${UBSAN_OPTIONS:-}" timeout 10 quillmere >"$work/window.log" 2>&1 || true)
check "the window program's configuration is the user's" test -f "$work/home/.config/quillmere/Quillmere.cfg"
check "its languages are the user's" test -f "$work/home/.local/share/quillmere/languages/ENGLISH.ini"
check "nothing written beside the installed program" test "$(ls "$prefix/bin")" = "$(printf 'quillmere\nquillmere-cli')"

# The manual pages render without warnings; the completion completes.
for page in quillmere quillmere-cli; do
    rendered=$(MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/$page.1.gz" 2>"$work/man.err" || true)
    check "man -l $page" grep -q "^NAME" <<<"$rendered"
    check "man $page without warnings" test ! -s "$work/man.err"
done
completion=$(bash -c 'source "$1"; COMP_WORDS=(quillmere-cli vdrive insert dvd+); COMP_CWORD=3;
    _quillmere_cli; echo "${COMPREPLY[*]}"' _ "$prefix/share/bash-completion/completions/quillmere-cli")
check "completion of medium types ($completion)" test "$completion" = "dvd+r dvd+rw dvd+r-dl"

if ((failures > 0)); then
    echo "install test: $failures failures" >&2
    exit 1
fi
echo "install test: all checks passed"
