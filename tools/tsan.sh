#!/usr/bin/env bash
# The job, engine and command-line tests under ThreadSanitizer (see tools/sanitize.sh).
exec "$(dirname "$0")/sanitize.sh" tsan
