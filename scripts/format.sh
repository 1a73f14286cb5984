#!/usr/bin/env bash
# Formats the tracked C and C++ sources with the tree's .clang-format.
#   format.sh          rewrite the files in place
#   format.sh --check  change nothing; list the files that need formatting and fail if any
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

mapfile -t files < <(git ls-files -- '*.c' '*.cpp' '*.h')

if [ "${1:-}" = "--check" ]; then
  unformatted=()
  for file in "${files[@]}"; do
    clang-format --dry-run --Werror "$file" >/dev/null 2>&1 || unformatted+=("$file")
  done
  if [ ${#unformatted[@]} -gt 0 ]; then
    echo "Files to reformat (run scripts/format.sh):"
    printf '  %s\n' "${unformatted[@]}"
    exit 1
  fi
  echo "All ${#files[@]} C/C++ sources are formatted."
else
  clang-format -i "${files[@]}"
fi
