#!/bin/sh
# Runs the neovim end-to-end check of vorna lsp: nvim_e2e.lua next to this
# script does the work. Exit 77 (skipped) where neovim is not installed.
# usage: nvim_e2e.sh VORNA_PROGRAM
set -eu
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v nvim >/dev/null 2>&1; then
  echo "neovim (nvim) is not installed: the editor test is skipped"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/mistakes.bas" "$work/"
# A home of its own: the user's configuration, plugins and state stay out.
HOME=$work XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_STATE_HOME=$work/state \
  VORNA_BIN=$1 VORNA_FILE=$work/mistakes.bas VORNA_MACHINE=$work/machine.img \
  timeout 60 nvim --headless --clean -u "$here/nvim_e2e.lua" </dev/null
