#!/usr/bin/env bash
# Takes the README's screenshot of the Qt demo on Qt's offscreen platform:
# the demo types a few keys into its fields and saves the window.
#   qt/screenshot.sh DEMO OUTPUT.png
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: qt/screenshot.sh DEMO OUTPUT.png" >&2; exit 2; }
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
"$1" --screenshot "$2"
echo "wrote $2"
