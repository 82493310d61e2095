# Shared by the scripts: paths and small helpers. Source it; do not run it.
VANTREL_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
VANTREL_CACHE=${VANTREL_CACHE:-$HOME/.cache/vantrel}
VANTREL_PREFIX=$VANTREL_CACHE/prefix
VANTREL_BUILD=${VANTREL_BUILD:-$VANTREL_ROOT/build}
VANTREL_JOBS=${VANTREL_JOBS:-$(nproc)}

say() { printf '[setup] %s\n' "$*" >&2; }
die() { printf '[setup] error: %s\n' "$*" >&2; exit 1; }
