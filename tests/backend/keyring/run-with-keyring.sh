#!/usr/bin/env bash
# Runs a test program against a private gnome-keyring on a private session bus, with HOME and
# the XDG folders in a sandbox so nothing touches the real keyrings. No DISPLAY: a keyring that
# ends up locked must make the test fail, never open an unlock prompt and hang.
set -euo pipefail
sandbox=$(mktemp -d -t ferrow-keyring.XXXXXX)
trap 'rm -rf "$sandbox"' EXIT
export HOME=$sandbox/home XDG_DATA_HOME=$sandbox/data XDG_CONFIG_HOME=$sandbox/config \
       XDG_CACHE_HOME=$sandbox/cache XDG_RUNTIME_DIR=$sandbox/run
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY

# FERROW_KEYRING_LOGIN=none starts the keyring as D-Bus would on a desktop without a login
# keyring: no default collection, only the session collection.
export FERROW_KEYRING_LOGIN=${FERROW_KEYRING_LOGIN:-unlocked}
dbus-run-session -- bash -c '
  if [ "$FERROW_KEYRING_LOGIN" = none ]; then
    gnome-keyring-daemon --foreground --components=secrets >/dev/null 2>&1 &
  else
    # No trailing newline: the password must match exactly or the keyring stays locked.
    printf %s ferrow-test-keyring | gnome-keyring-daemon --unlock --foreground --components=secrets >/dev/null 2>&1 &
  fi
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
' run-with-keyring "$@"
