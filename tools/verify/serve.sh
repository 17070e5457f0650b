#!/usr/bin/env bash
# Serves the verification endpoint veryfi_lt.php with PHP's built-in web server on
# 127.0.0.1:PORT until stopped. The database settings come from the environment
# (LT_VERIFY_DSN, LT_VERIFY_USER, LT_VERIFY_PASSWORD), never from the command line.
set -euo pipefail
port=${1:?usage: serve.sh PORT}
dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
exec php -d display_errors=0 -d log_errors=1 -S "127.0.0.1:$port" -t "$dir" "$dir/veryfi_lt.php"
