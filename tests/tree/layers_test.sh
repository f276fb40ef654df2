#!/usr/bin/env bash
# The layers of the code and the only ways they may include each other. The build already
# refuses most wrong includes (each layer sees only the headers of what it links); this
# check names the rule in one place and also catches a path that walks around it ("../").
# It also fails on a system call made outside platform/host/, where every one is wrapped
# once so that the fault sweep reaches it.
#   layers_test.sh SOURCE_DIR
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/tree_files.sh"
cd "$1"

# A file's layer: its folder, with the platform's facade headers (platform/*.h) apart from
# the platform's parts.
layer_of() {
  case "$1" in
    platform/*/*) local rest="${1#platform/}"; echo "platform/${rest%%/*}" ;;
    platform/*.h) echo "platform-api" ;;
    platform/*) echo "platform" ;;
    */*) echo "${1%%/*}" ;;
    *) echo "." ;;
  esac
}

# Who may include whom, besides itself. Program side, top to bottom:
# main -> start -> deletion -> endings -> log -> state; each sees the platform only through
# its facade. Platform side: the facade's own code, then console, files and walk, then host.
declare -A allowed=(
  [main]="start platform-api"
  [start]="deletion endings log state platform-api"
  [deletion]="endings log state platform-api"
  [endings]="log state platform-api"
  [log]="state platform-api"
  [state]="platform-api"
  [platform]="platform-api platform/console platform/files platform/host"
  [platform/console]="platform-api platform/host"
  [platform/files]="platform-api platform/host"
  [platform/walk]="platform-api platform/host"
  [platform/host]="platform-api"
  [platform-api]=""
  [doscmd]="platform-api platform/walk platform/files platform/host"
)

status=0
while IFS= read -r file; do
  from="$(layer_of "$file")"
  [ -n "${allowed[$from]+set}" ] || continue  # tests, fuzz, bench: they may reach anything
  while IFS=: read -r line target; do
    if [[ "$target" == *..* ]]; then
      echo "$file:$line: includes \"$target\", a path around the layers"
      status=1
      continue
    fi
    to="$(layer_of "$target")"
    [ "$to" = "$from" ] && continue
    case " ${allowed[$from]} " in *" $to "*) continue ;; esac
    echo "$file:$line: $from may not include $target ($to)"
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
