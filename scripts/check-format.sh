#!/usr/bin/env bash
# Checks that every C++ file git tracks is formatted by the committed
# .clang-format. The configuration was written for clang-format 14 (Debian 12);
# another major version may lay out some lines differently, so the check is
# skipped there (exit 77) rather than fail on a tool difference.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v clang-format >/dev/null; then
  echo "clang-format is not installed"
  exit 77
fi
major=$(clang-format --version | sed -n 's/.*version \([0-9]*\).*/\1/p')
if [ "$major" != "14" ]; then
  echo "clang-format $major is not the version the configuration was written for (14)"
  exit 77
fi
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
