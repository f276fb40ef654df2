#!/usr/bin/env bash
# The layers of the code and the only ways they may include each other. The build already
# refuses most wrong includes (each layer sees only the headers of what it links); this
# check holds every file to the same rule, the headers no source includes too, and also
# catches a path that walks around it ("../"). The allowed edges are the build's own: the
# links between the layer libraries in the CMake files, as the build wrote them to
# layers/edges (tirloska_layer_edges in CMakeLists.txt). A file's include must be found in
# the layer directories that a target holding the file sees: a source, those of the
# targets compiling it; a header, those of the targets that give it to others. Files no
# target holds (tests, fuzz targets, benchmarks) may reach anything.
# It also fails on a system call made outside platform/host/, where every one is wrapped
# once so that the fault sweep reaches it.
#   layers_test.sh SOURCE_DIR BUILD_DIR/layers/edges
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/tree_files.sh"
if [ ! -f "$2" ]; then
  echo "no $2: the build writes it (tirloska_layer_edges in CMakeLists.txt)"
  exit 1
fi
layers="$(cd "$(dirname "$2")" && pwd)"
edges="$layers/$(basename "$2")"
cd "$1"

# From the edges: what each target holds (folders, headers, sources) and the layer
# directories it sees.
declare -A sees=()
holder_paths=()
holder_targets=()
while IFS=$'\t' read -r -a words; do
  target="${words[0]}"
  case "${words[1]:-}" in
    holds)
      for path in "${words[@]:2}"; do
        holder_paths+=("$path")
        holder_targets+=("$target")
      done
      ;;
    sees)
      for directory in "${words[@]:2}"; do
        case "$directory" in "$layers"/*) sees[$target]+="$directory"$'\n' ;; esac
      done
      ;;
  esac
done <"$edges"
if [ ${#holder_paths[@]} -eq 0 ]; then
  echo "$edges names no layer"
  exit 1
fi

# holders FILE: the targets that hold FILE, itself or a folder above it, one a line.
holders() {
  local i
  for i in "${!holder_paths[@]}"; do
    case "$1" in
      "${holder_paths[$i]}" | "${holder_paths[$i]}"/*) echo "${holder_targets[$i]}" ;;
    esac
  done | sort -u
}

status=0
while IFS= read -r file; do
  owners="$(holders "$file")"
  [ -n "$owners" ] || continue  # tests, fuzz, bench: they may reach anything
  while IFS=: read -r line target; do
    if [[ "$target" == *..* ]]; then
      echo "$file:$line: includes \"$target\", a path around the layers"
      status=1
      continue
    fi
    found=""
    while IFS= read -r owner; do
      while IFS= read -r directory; do
        if [ -n "$directory" ] && [ -e "$directory/$target" ]; then
          found=yes
          break 2
        fi
      done <<<"${sees[$owner]:-}"
    done <<<"$owners"
    [ -z "$found" ] || continue
    theirs="$(holders "$target" | paste -sd, - | sed 's/,/, /g')"
    echo "$file:$line: $(paste -sd, - <<<"$owners" | sed 's/,/, /g') may not include $target" \
      "(${theirs:-held by no layer})"
    status=1
  done < <(grep -noE '^#include "[^"]+"' "$file" | sed -E 's/^([0-9]+):#include "([^"]+)"/\1:\2/')
done < <(tree_files '*.cpp' '*.h')

# System calls by their usual names, outside the host layer: a name that only a system call
# has, however it is called, and a common one (open, read, ...) when called as ::name.
# Comments do not count.
distinct='openat2|pread|pwrite|lseek|fstatat|statx|unlinkat|flock|fcntl|ioctl|poll|ppoll|'
distinct+='kill|waitpid|fork|vfork|execve|execveat|pipe|pipe2|dup2|usleep|nanosleep|tcgetattr|'
distinct+='tcsetattr|sigaction|getdents64|inotify_init1|inotify_add_watch|epoll_create1|'
distinct+='epoll_ctl|epoll_wait|fstatfs|statfs|getrlimit|setrlimit|pidfd_open|fallocate|mmap|munmap|'
distinct+='mremap|ftruncate'
common='open|openat|close|read|write|stat|lstat|fstat|unlink|rename|mkdir|rmdir|dup|select'
while IFS= read -r file; do
  case "$file" in platform/host/*|tests/*|fuzz/*|bench/*) continue ;; esac
  if grep -nE "(^|[^A-Za-z0-9_>.:]|::)($distinct)\(|::($common)\(" "$file" |
     grep -vE '^[0-9]+:\s*//'; then
    echo "$file: a system call outside platform/host/"
    status=1
  fi
done < <(tree_files '*.cpp' '*.h')

if [ "$status" -eq 0 ]; then echo "every include follows the layers"; fi
exit "$status"
