#!/usr/bin/env python3
"""Writes the Windows settings template from the Linux one (packaging/config.xml).

Only the places differ: the file lies beside Lingotak.exe, and the paths in the
examples are Windows paths. Every replaced passage must be found exactly once, so
that a change of the Linux template that this does not know about stops the build
instead of shipping a half-Linux text.

    config_template.py LINUX_TEMPLATE OUTPUT
"""
import re
import sys

HEADER = """<!--
  Lingotak: Einstellungen für alle Benutzer dieses Rechners.

  Lingotak liest diese Datei als config.xml in seinem Programmordner
  (C:\\Program Files\\Lingotak\\config.xml). Jede Einstellung ist ein Element
  direkt unter <config>; ihr Text gilt unverändert (Leerzeichen zählen mit).
  Steht ein Element mehrfach da, gilt das erste. Sonderzeichen im Text schreiben
  Sie als &amp; (für &), &lt; (für <) und &gt; (für >).

  Die Datei enthält das Kennwort der Datenbank. Im Programmordner dürfen nur
  Administratoren sie ändern; lesen müssen sie alle Schülerkonten. Bearbeiten
  Sie sie als Administrator (zum Beispiel mit dem Editor, "Als Administrator
  ausführen"), oder geben Sie die Einstellungen schon dem Setup mit (siehe
  docs/deploy.md). Änderungen gelten beim nächsten Start von Lingotak.
-->"""

REPLACEMENTS = [
    ("<AppPath>/usr/lib/lingotak/</AppPath>", "<AppPath>C:\\Program Files\\Lingotak\\</AppPath>"),
    ("~/.postgresql/root.crt im Ordner des jeweiligen Benutzers",
     "%APPDATA%\\postgresql\\root.crt des jeweiligen Benutzers"),
    ("<DBSSLRootCert>/etc/lingotak/root.crt</DBSSLRootCert>",
     "<DBSSLRootCert>C:\\Program Files\\Lingotak\\root.crt</DBSSLRootCert>"),
]


def main(source, target):
    text = open(source, encoding="utf-8").read()
    header = re.compile(r"<!--\n  Lingotak: Einstellungen.*?-->", re.S)
    text, count = header.subn(lambda _: HEADER, text, count=1)
    if count != 1:
        sys.exit(f"{source}: the header comment has changed; adapt {__file__}")
    for old, new in REPLACEMENTS:
        if text.count(old) != 1:
            sys.exit(f"{source}: {old!r} is not there exactly once; adapt {__file__}")
        text = text.replace(old, new)
    if "/usr/" in text or "/etc/" in text:
        sys.exit(f"{source}: a Linux path is left over; adapt {__file__}")
    with open(target, "w", encoding="utf-8", newline="\r\n") as out:
        out.write(text)


if __name__ == "__main__":
    main(*sys.argv[1:])
