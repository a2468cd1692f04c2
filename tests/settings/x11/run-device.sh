#!/usr/bin/env bash
# Runs one "device": the given program on its own session bus with a private, unlocked
# gnome-keyring, so two copies of the application keep separate secrets. HOME, the XDG
# folders and DISPLAY come from the caller.
set -euo pipefail
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
exec dbus-run-session -- bash -c '
  # No trailing newline: the password must match exactly or the keyring stays locked.
  printf %s ferrow-test-keyring | gnome-keyring-daemon --unlock --foreground --components=secrets >/dev/null 2>&1 &
  daemon=$!
  trap "kill $daemon 2>/dev/null || true" EXIT
  for _ in $(seq 1 200); do
    if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
         org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q true; then
      break
    fi
    sleep 0.05
  done
  "$@"
' run-device "$@"
