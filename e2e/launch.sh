#!/bin/sh
# Started by WebKitWebDriver in place of the editor: records the editor's
# process id so the harness can make sure it ends.
[ -n "$BQ_PID_FILE" ] && echo $$ > "$BQ_PID_FILE"
exec "$BQ_BINARY" "$@"
