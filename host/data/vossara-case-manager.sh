#!/bin/sh
# The program lives in a folder of its own, which an update replaces as a whole.
exec "$(dirname "$(readlink -f "$0")")/../lib/vossara-case-manager/vossara-case-manager" "$@"
