#!/bin/sh
# What WebDriver starts as "the browser": the real binary on a private session
# bus, with automation allowed. It writes the bus address (for second
# launches) and, when the app ends, its exit status into files the test named.
exec dbus-run-session -- sh -c '
  printf "%s" "$DBUS_SESSION_BUS_ADDRESS" > "$QUILLARY_E2E_DIR/bus"
  QUILLARY_ALLOW_AUTOMATION=1 "$QUILLARY_BINARY" "$@"
  status=$?
  printf "%s" "$status" > "$QUILLARY_E2E_DIR/exit-status"
  exit $status
' sh "$@"
