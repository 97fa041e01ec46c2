# SPDX-License-Identifier: MIT
# What scripts/oldest and scripts/newest share: a Debian root made with debootstrap, kept in
# build/, and the whole suite run in it with the source mounted read-only. Sourced, not run.
#
# A script sets, before it sources this file from the top of the source tree:
#   root_name   the root's directory under build/ (oldest-root)
#   suite       the Debian suite (bullseye, testing)
#   packages    the packages the root holds (an array)
#   mirror_var  the variable that names another archive (WSE_OLDEST_MIRROR)
#   max_age     days after which the root is made again, 0 for never
# then calls debian_root_enter "$self" "$@" at its start, debian_root_prepare, and
# debian_root_run with the commands for the root's shell.
# shellcheck shell=bash disable=SC2154

jobs=$(nproc)

# debian_root_enter <script> [-j JOBS]: runs the script again as root (through sudo) in a
# mount name space of its own, so that no mount outlives the run; reads -j.
debian_root_enter() {
  local self=$1
  shift
  if [ "${1:-}" = -j ] && [ -n "${2:-}" ]; then
    jobs=$2
  fi
  if [ "$(id -u)" -ne 0 ]; then
    exec sudo --preserve-env="$mirror_var" "$self" "$@"
  fi
  if [ -z "${WSE_ROOT_NAMESPACE:-}" ]; then
    scripts/install-deps oldest
    WSE_ROOT_NAMESPACE=1 exec unshare --mount --propagation private "$self" "$@"
  fi
}

# The Debian archives of apt's sources, the security archive aside, in both source formats.
debian_root_archives() {
  local file
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -e "$file" ] || continue
    awk 'BEGIN { RS = ""; FS = "\n" }
         { uris = ""; suites = ""
           for (i = 1; i <= NF; i++) {
             if ($i ~ /^URIs:/) { uris = $i; sub(/^URIs:[ \t]*/, "", uris) }
             if ($i ~ /^Suites:/) { suites = $i }
           }
           if (uris != "" && suites !~ /-security/) { n = split(uris, u, /[ \t]+/)
                                                      for (j = 1; j <= n; j++) print u[j] } }' \
      "$file"
  done
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -e "$file" ] || continue
    sed -n -E 's/^deb[ \t]+(\[[^]]*\][ \t]+)?([^ \t]+)[ \t]+([^ \t]+).*/\2 \3/p' "$file" |
      awk '$2 !~ /-security/ { print $1 }'
  done
}

# debian_root_prepare: makes the root from the first archive that has the suite (that of the
# mirror variable, apt's, deb.debian.org, archive.debian.org, where Debian moves a release once
# its support ends), unless a root finished with the same packages is there and younger than
# max_age days.
debian_root_prepare() {
  root=$PWD/build/$root_name
  local stamp=$root/etc/wse-root-packages log=build/$root_name.log
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "${packages[*]}" ] &&
     { [ "$max_age" -eq 0 ] || [ -z "$(find "$stamp" -mtime "+$((max_age - 1))")" ]; }; then
    echo "$script_name: using the Debian $suite root build/$root_name"
    return
  fi
  local mirror=${!mirror_var:-} candidate
  if [ -z "$mirror" ]; then
    for candidate in $(debian_root_archives) http://deb.debian.org/debian \
                     http://archive.debian.org/debian; do
      if wget -q --spider "${candidate%/}/dists/$suite/Release"; then
        mirror=${candidate%/}
        break
      fi
    done
  fi
  if [ -z "$mirror" ]; then
    echo "$script_name: no Debian archive with $suite found (set $mirror_var)" >&2
    exit 1
  fi
  echo "$script_name: making the Debian $suite root build/$root_name from $mirror"
  rm -rf "$root" "$root.new"
  mkdir -p "$(dirname "$root")"
  debootstrap --variant=minbase --include="$(IFS=,; echo "${packages[*]}")" \
    "$suite" "$root.new" "$mirror" > "$log" 2>&1 || {
    tail -n 20 "$log" >&2
    echo "$script_name: debootstrap failed, see $log" >&2
    exit 1
  }
  echo "${packages[*]}" > "$root.new/etc/wse-root-packages"
  mv "$root.new" "$root"
}

debian_root_mounted=()
debian_root_cleanup() {
  local i
  for ((i = ${#debian_root_mounted[@]} - 1; i >= 0; i--)); do
    umount "${debian_root_mounted[i]}" || umount -l "${debian_root_mounted[i]}" || true
  done
}
debian_root_bind() {
  mkdir -p "$2"
  mount --bind "$1" "$2"
  debian_root_mounted+=("$2")
}

# debian_root_run <builds> <where> <commands>: mounts the source read-only at /src and the
# directory builds (relative to the top, made if missing) at <where> in the root, and runs the commands in the
# root's bash with JOBS set.
debian_root_run() {
  local builds=$PWD/$1 where=$2 commands=$3
  trap debian_root_cleanup EXIT
  mkdir -p "$builds"
  mount -t proc proc "$root/proc"
  debian_root_mounted+=("$root/proc")
  debian_root_bind /dev "$root/dev"
  mount -t tmpfs tmpfs "$root/tmp"
  debian_root_mounted+=("$root/tmp")
  debian_root_bind "$PWD" "$root/src"
  mount -o remount,bind,ro "$root/src"
  debian_root_bind "$builds" "$root$where"
  chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    JOBS="$jobs" /bin/bash -euo pipefail -c "$commands"
}
