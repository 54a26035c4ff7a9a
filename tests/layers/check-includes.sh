#!/usr/bin/env bash
# Checks that includes point down the layers of src/, tests included:
#   tests/layers/check-includes.sh [SRC_DIR]      (default: the src/ beside tests/)
# A file in one subsystem may include its own headers and those of the layers
# below it, never one above. A quoted include must be rooted at a layer
# ("scan/scan.h"), and every folder of SRC_DIR must be in the list, so nothing
# escapes the check. Each fault is printed as FILE:LINE and the include; the
# status is 1 when there is any.
set -u

# The layers, top to bottom. A new subsystem takes its place here.
layers=(run makefile respfile scan sources macros text diff host)

src=${1:-$(cd "$(dirname "$0")/../../src" && pwd)}
if [ ! -d "$src" ]; then
  echo "check-includes: no directory '$src'" >&2
  exit 2
fi

declare -A rank
for index in "${!layers[@]}"; do
  rank[${layers[$index]}]=$index
done

faults=0
for dir in "$src"/*/; do
  layer=$(basename "$dir")
  if [ -z "${rank[$layer]+set}" ]; then
    echo "src/$layer/: not in the list of layers of tests/layers/check-includes.sh"
    faults=$((faults + 1))
    continue
  fi
  while IFS= read -r hit; do
    file=${hit%%:*}
    rest=${hit#*:}
    line=${rest%%:*}
    target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]*)".*/\1/' <<<"${rest#*:}")
    where="src/${file#"$src"/}:$line: #include \"$target\""
    if [[ $target != */* ]]; then
      echo "$where: not rooted at a layer of src/"
      faults=$((faults + 1))
    elif [ -z "${rank[${target%%/*}]+set}" ]; then
      echo "$where: ${target%%/*}/ is not a layer of src/"
      faults=$((faults + 1))
    elif [ "${rank[${target%%/*}]}" -lt "${rank[$layer]}" ]; then
      echo "$where: $layer/ is below ${target%%/*}/"
      faults=$((faults + 1))
    fi
  done < <(find "$dir" -type f \( -name '*.h' -o -name '*.cc' \) -print0 | sort -z |
    xargs -0 -r grep -nH -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"')
done

if [ "$faults" -gt 0 ]; then
  echo "check-includes: $faults fault(s); the layers, top to bottom: ${layers[*]}"
  exit 1
fi
