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
echo "Pas d’écran graphique : édition navigateur. Ouvrez l’adresse ci-dessous dans un navigateur de cette machine."
exec build/kolvanto-web "$@"
