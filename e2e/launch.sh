#!/bin/sh
# Started by WebKitWebDriver in place of the editor: records the editor's
# process id so the harness can make sure it ends.
[ -n "$BQ_PID_FILE" ] && echo $$ > "$BQ_PID_FILE"
# A permission test runs the editor as an unprivileged user.
[ -n "$BQ_RUN_AS_NOBODY" ] && exec setpriv --reuid=65534 --regid=65534 --clear-groups "$BQ_BINARY" "$@"
exec "$BQ_BINARY" "$@"
