#!/usr/bin/env bash
# Checks that every C++ file in the repository is laid out as .clang-format
# says, and names those that are not. With --fix, lays them out instead.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh

mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
report=$(mktemp)
trap 'rm -f "$report"' EXIT
if ! clang-format --dry-run --Werror "${files[@]}" 2>"$report"; then
  grep -o '^[^:]*:[0-9]*:[0-9]*: error' "$report" | cut -d: -f1 | sort -u | sed 's/^/not formatted: /'
  echo "Run: bash tools/check-format.sh --fix" >&2
  exit 1
fi
echo "All ${#files[@]} C++ files are formatted."
