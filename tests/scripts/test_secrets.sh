#!/usr/bin/env bash
# The scripts' secret files are private from their first byte. chmod does nothing
# here, so a file that is written first and narrowed afterwards shows up with the
# wider mode of the umask.
set -euo pipefail
# shellcheck source=scripts/lib.sh
source "${LT_SOURCE_DIR:?}/scripts/lib.sh"

WORK=$(mktemp -d)
MAIL_PID=
VERIFY_PID=
cleanup() {
    [[ -n $MAIL_PID ]] && kill "$MAIL_PID" 2>/dev/null
    [[ -n $VERIFY_PID ]] && kill -- "-$VERIFY_PID" 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT

umask 022
chmod() { :; }

failures=0
expect_mode() {
    local file=$1 want=$2 got
    got=$(stat -c %a "$file")
    if [[ $got == "$want" ]]; then
        echo "PASS: $file is $want"
    else
        echo "FAIL: $file is $got, expected $want" >&2
        failures=$((failures + 1))
    fi
}

# config.xml: fresh, and replacing one that was readable by everyone.
lt_write_config "$WORK/config.xml" 5432 englishuser dblingotak 'pa"ss<&'
expect_mode "$WORK/config.xml" 600
grep -q '<DBPass>pa&quot;ss&lt;&amp;</DBPass>' "$WORK/config.xml" ||
    { echo "FAIL: password not written" >&2; failures=$((failures + 1)); }
command chmod 644 "$WORK/config.xml"
lt_write_config "$WORK/config.xml" 5432 englishuser dblingotak secret
expect_mode "$WORK/config.xml" 600
# A link planted where the temporary file goes is not written through.
ln -s "$WORK/planted-target" "$WORK/link.xml.tmp.$$"
if (lt_write_config "$WORK/link.xml" 5432 u d p) 2>/dev/null; then :; fi
[[ ! -e $WORK/planted-target ]] ||
    { echo "FAIL: wrote through a planted link" >&2; failures=$((failures + 1)); }

# The demo mail server: its folder, password, log and every mail it stores.
lt_mail_start "$WORK/mail"
MAIL_PID=$(cat "$WORK/mail/pid")
expect_mode "$WORK/mail" 700
expect_mode "$WORK/mail/mails" 700
expect_mode "$WORK/mail/password" 600
expect_mode "$WORK/mail/server.log" 600
LT_SMTP_PASS=$LT_MAIL_PASS python3 - "$LT_MAIL_PORT" "$LT_MAIL_USER" <<'PY'
import os, smtplib, sys
with smtplib.SMTP("127.0.0.1", int(sys.argv[1]), timeout=10) as s:
    s.login(sys.argv[2], os.environ["LT_SMTP_PASS"])
    s.sendmail("a@localhost", ["b@localhost"], "Subject: Hallo\r\n\r\nAnna Beispiel\r\n")
PY
for ((i = 0; i < 50; i++)); do
    [[ -f $WORK/mail/mails/000001.json ]] && break
    sleep 0.1
done
for f in "$WORK"/mail/mails/000001.eml "$WORK"/mail/mails/000001.txt "$WORK"/mail/mails/000001.json \
    "$WORK"/mail/mails/connections.json; do
    expect_mode "$f" 600
done

# The verification endpoint's log.
lt_verify_start "$WORK/verify" 1 db user pass
VERIFY_PID=$(cat "$WORK/verify/pid")
expect_mode "$WORK/verify" 700
expect_mode "$WORK/verify/server.log" 600

((failures == 0))
