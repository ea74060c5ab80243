#!/usr/bin/env bash
# The folder-level include graph of the tracked sources (the bundled
# middleware left out): one line "FROM -> TO  N" for each pair of top-level
# folders where N include directives of FROM's files name a header of TO.
#
#   scripts/include-graph.sh [--layers "A B C,D ..."] [--check]
#
# --layers gives the layer order from the bottom up, folders of one layer
# joined by ","; an arrow into a later layer, or between two folders of one
# layer, is marked "upward". Folders not named count as a top layer of their
# own. --check prints only the upward arrows and fails when there is one.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

layers=""
check=0
while [ $# -gt 0 ]; do
  case "$1" in
    --layers) layers=${2:?--layers needs an order}; shift 2 ;;
    --check) check=1; shift ;;
    *) echo "usage: $0 [--layers \"A B C,D ...\"] [--check]" >&2; exit 2 ;;
  esac
done

# The tracked files; outside a git checkout, the files of the tree without
# build folders.
files() {
  if git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
    git ls-files
  else
    find . -path './build*' -prune -o -path './.git' -prune -o -type f -print | sed 's|^\./||'
  fi
}

folders=$(files | awk -F/ 'NF > 1 { print $1 }' | sort -u | tr '\n' ' ')

files | grep -E '\.(h|hh|hpp|cpp|cc)$' | grep -v '^middleware/' |
  xargs grep -H '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<][^/">]*/' |
  awk -v folders="$folders" -v layers="$layers" -v check="$check" '
    BEGIN {
      n = split(folders, list, " ")
      for (i = 1; i <= n; ++i) known[list[i]] = 1
      n = split(layers, order, " ")
      for (i = 1; i <= n; ++i) {
        m = split(order[i], members, ",")
        for (j = 1; j <= m; ++j) rank[members[j]] = i
      }
    }
    {
      split($0, where, ":")
      split(where[1], path, "/")
      from = path[1]
      line = substr($0, length(where[1]) + 2)
      sub(/^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]/, "", line)
      split(line, target, "/")
      to = target[1]
      if (!(to in known) || to == from) next
      count[from " -> " to]++
    }
    END {
      upward = 0
      for (arrow in count) {
        split(arrow, ends, " -> ")
        up = layers != "" && (ends[1] in rank) && (!(ends[2] in rank) || rank[ends[2]] >= rank[ends[1]])
        upward += up
        if (!check || up) printf "%-28s %4d%s\n", arrow, count[arrow], up ? "  upward" : ""
      }
      exit check && upward > 0
    }' | sort
