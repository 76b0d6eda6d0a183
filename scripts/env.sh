# Sourced by the project's scripts: puts the project's own Node.js (installed when the
# system's is older than the page's tools need) ahead of the system's.
KOLVANTO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [ -x "$KOLVANTO_ROOT/.tools/bin/node" ]; then
  export PATH="$KOLVANTO_ROOT/.tools/bin:$PATH"
fi
export KOLVANTO_ROOT
# npm's offer of a newer version of itself would land in the figures and logs.
export npm_config_update_notifier=false
