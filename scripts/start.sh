#!/usr/bin/env bash
# Installs what is missing, builds, and starts Kolvanto: the desktop window when a display is
# there, otherwise the browser edition, which prints the address to open.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
source scripts/env.sh
# Only the program about to run is built, not the tests, and in a few large units: a first start
# takes a minute, not ten.
export KOLVANTO_UNITY_BUILD=ON
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  KOLVANTO_TARGETS=kolvanto scripts/build.sh
  exec build/kolvanto
fi
KOLVANTO_TARGETS=kolvanto-web scripts/build.sh
echo "Pas d’écran graphique : édition navigateur. Ouvrez l’adresse ci-dessous, en entier, dans un navigateur de cette machine."
echo "Elle change à chaque démarrage : une ancienne adresse n’ouvre plus vos données."
exec build/kolvanto-web "$@"
