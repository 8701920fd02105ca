#!/usr/bin/env bash
# The installer's four steps as a plain script: download, compare, run, check.
# Usage: install-peer.sh URL CACERT REFERENCE   (HOME set by the caller)
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
timeout -k 2 50 curl -q -fsS --proto =https --connect-timeout 15 --max-time 45 \
  --max-filesize 524288 --output "$work/install.sh" --cacert "$2" "$1"
cmp -s "$work/install.sh" "$3"
timeout -k 2 300 bash "$work/install.sh" < /dev/null > "$work/install.log" 2>&1
timeout -k 2 10 "$HOME/.local/bin/skyferry" --version > /dev/null
