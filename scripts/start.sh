#!/usr/bin/env bash
# Installs what is missing, builds, and starts Kolvanto: the desktop window when a display is
# there, otherwise the browser edition, which prints the address to open.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
source scripts/env.sh
scripts/build.sh
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec build/kolvanto
fi
echo "Pas d’écran graphique : édition navigateur. Ouvrez l’adresse ci-dessous, en entier, dans un navigateur de cette machine."
echo "Elle change à chaque démarrage : une ancienne adresse n’ouvre plus vos données."
exec build/kolvanto-web "$@"
