#!/usr/bin/env bash
# Checks that includes point down the layers of src/, tests included:
#   tests/layers/check-includes.sh [SRC_DIR]      (default: the src/ beside tests/)
# A file in one subsystem may include its own headers and those of the layers
# below it, never one above. A quoted include must be rooted at a layer
# ("scan/scan.h"), and every folder of SRC_DIR must be in the list, so nothing
# escapes the check. Inside scan/ the rooms keep an order of their own: the
# shared tier (the files of scan/ itself) includes no room but for the
# dispatch, which alone reaches into them; the C preprocessor engine (cpp/)
# includes nothing else of scan/; every other room includes only itself, the
# shared tier and cpp/, so the classic and the compiler C rules never include
# each other. Each fault is printed as FILE:LINE and the include; the status
# is 1 when there is any.
set -u

# The layers, top to bottom. A new subsystem takes its place here.
layers=(run makefile respfile scan sources macros text diff host)

src=${1:-$(cd "$(dirname "$0")/../../src" && pwd)}
if [ ! -d "$src" ]; then
  echo "check-includes: no directory '$src'" >&2
  exit 2
fi

# The rooms of scan/, and the files of its shared tier that may reach into
# them.
scan_rooms=(cpp classic_c compiler_c lines)
scan_dispatch=(scan_sources.cc)

declare -A rank
for index in "${!layers[@]}"; do
  rank[${layers[$index]}]=$index
done

# The room of scan/ that a path below scan/ stands in; empty for the shared
# tier.
scan_room() {
  local rest=${1#scan/}
  [[ $rest == */* ]] && echo "${rest%%/*}"
}

# The fault, if any, of an include inside scan/: FILE (below src/) includes
# TARGET (rooted at src/).
scan_fault() {
  local file=$1 target=$2 from to
  from=$(scan_room "$file")
  to=$(scan_room "$target")
  if [ "$from" = "$to" ]; then
    return
  fi
  if [ -z "$from" ]; then
    if [[ " ${scan_dispatch[*]} " != *" ${file#scan/} "* ]]; then
      echo "the shared tier of scan/ includes no room; only the dispatch (${scan_dispatch[*]}) does"
    fi
  elif [ "$from" = cpp ]; then
    echo "the C preprocessor engine (scan/cpp/) includes nothing else of scan/"
  elif [ -n "$to" ] && [ "$to" != cpp ]; then
    if [[ " classic_c compiler_c " == *" $from "* && " classic_c compiler_c " == *" $to "* ]]; then
      echo "the classic and the compiler C rules never include each other"
    else
      echo "scan/$from/ includes only itself, the shared tier of scan/ and scan/cpp/"
    fi
  fi
}

faults=0
for room in "$src"/scan/*/; do
  [ -d "$room" ] || continue
  name=$(basename "$room")
  if [[ " ${scan_rooms[*]} " != *" $name "* ]]; then
    echo "src/scan/$name/: not in the list of rooms of scan/ of tests/layers/check-includes.sh"
    faults=$((faults + 1))
  fi
done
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
    elif [ "$layer" = scan ] && [[ $target == scan/* ]]; then
      fault=$(scan_fault "${file#"$src"/}" "$target")
      if [ -n "$fault" ]; then
        echo "$where: $fault"
        faults=$((faults + 1))
      fi
    fi
  done < <(find "$dir" -type f \( -name '*.h' -o -name '*.cc' \) -print0 | sort -z |
    xargs -0 -r grep -nH -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"')
done

if [ "$faults" -gt 0 ]; then
  echo "check-includes: $faults fault(s); the layers, top to bottom: ${layers[*]}"
  exit 1
fi
