#!/bin/sh
# Runs a command with VDD_SMALL_PARTITION naming a small tmpfs of the given size, as a full
# partition would be. The tmpfs is mounted in a mount namespace of its own, so it can never
# outlive the command nor be seen by anything else. Where no such namespace can be made
# (without root), it exits 77: the test is skipped.
# usage: run_on_small_tmpfs.sh <size> <command> [arguments...]
if [ -z "$VDD_IN_MOUNT_NAMESPACE" ]; then
  unshare --mount --propagation private true 2>/dev/null || exit 77
  VDD_IN_MOUNT_NAMESPACE=1 exec unshare --mount --propagation private "$0" "$@"
fi
size=$1
shift
point=$(mktemp -d) || exit 1
if ! mount -t tmpfs -o "size=$size" tmpfs "$point"; then
  rmdir "$point"
  exit 77
fi
VDD_SMALL_PARTITION=$point "$@"
code=$?
umount "$point"
rmdir "$point"
exit $code
