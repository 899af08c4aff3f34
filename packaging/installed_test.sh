#!/bin/sh
# The installed programs on their own: installs the build into a temporary
# DESTDIR (or unpacks a .deb there), then converts a Latin Modern font,
# exports it back, exports a drawing and renders it, with nothing of the
# build tree on any path the programs use.
#   packaging/installed_test.sh BUILD_DIR          (cmake --install)
#   packaging/installed_test.sh --deb FILE.deb     (dpkg -x)
set -eu
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dest=$work/dest
if [ "$1" = "--deb" ]; then
  dpkg -x "$2" "$dest"
  build=""
else
  build=$1
  DESTDIR=$dest cmake --install "$build" --prefix /usr >/dev/null
fi
bin=$dest/usr/bin
fail() { echo "installed_test: $*" >&2; exit 1; }

for p in kernola svg2scodl scodl2png; do
  [ -x "$bin/$p" ] || fail "$p is not installed"
  # No run path may lead back into a build tree.
  if [ -n "$build" ] && readelf -d "$bin/$p" | grep -E 'RPATH|RUNPATH' | grep -q "$build"; then
    fail "$p keeps a run path into $build"
  fi
  "$bin/$p" --version >/dev/null 2>&1 || [ $? -eq 2 ] || fail "$p --version failed"
done
find "$dest" -name libfilmout.so | grep -q . || fail "libfilmout.so is not installed"
find "$dest" -name libclip.so | grep -q . || fail "libclip.so is not installed"
# The windows: kernola starts kernola-gui beside it; svg2scodl --dialog
# loads the window system beside the filter.
"$bin/kernola" gui --help 2>/dev/null | grep -q "usage: kernola-gui" || fail "kernola gui does not reach kernola-gui"
[ "$(dirname "$(find "$dest" -name libplatui_qt.so)")" = "$(dirname "$(find "$dest" -name libfilmout.so)")" ] ||
  fail "libplatui_qt.so is not beside libfilmout.so"
[ -f "$dest/usr/share/applications/kernola.desktop" ] || fail "no desktop entry"
for m in kernola svg2scodl scodl2png; do
  find "$dest" -name "$m.1*" | grep -q . || fail "no manual page for $m"
done

root=$work/root
lm=/usr/share/texmf/fonts
"$bin/kernola" convert -t type1 --root "$root" -q --yes --afm-dir "$lm/afm/public/lm" \
  "$lm/type1/public/lm/lmr10.pfb" || fail "kernola convert failed"
qgl=$(find "$root" -iname 'lmr10.qgl')
[ -s "$qgl" ] || fail "no QGL font was written"
mkdir -p "$work/out"
"$bin/kernola" convert -t qgl-to-type1 --root "$root" -q --yes -o "$work/out" "$qgl" ||
  fail "kernola export failed"
find "$work/out" -iname '*.pfb' | grep -q . || fail "no .PFB exported"

cat >"$work/d.svg" <<'SVG'
<svg xmlns="http://www.w3.org/2000/svg" width="100" height="60">
  <rect x="10" y="10" width="80" height="40" fill="#c02020" stroke="black" stroke-width="4"/>
</svg>
SVG
"$bin/svg2scodl" --root "$root" -q "$work/d.svg" -o "$work/d.scd" || fail "svg2scodl failed"
"$bin/scodl2png" "$work/d.scd" -o "$work/d.png" -w 200 || fail "scodl2png failed"
[ "$(head -c 8 "$work/d.png" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || fail "no PNG written"
echo "installed_test: the installed programs convert, export and render"
