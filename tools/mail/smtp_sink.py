#!/usr/bin/python3
"""A small SMTP server for the Lingotak demo and tests.

Listens on loopback, demands a login with one user name and password
(AUTH PLAIN or LOGIN, allowed without TLS because it only listens on
loopback; STARTTLS is offered when a certificate is given) and stores every
mail it receives in a folder:

    <n>.eml    the mail as received
    <n>.json   the envelope, the login, and the mail read back by Python's
               own mail parser (decoded subject, headers, body, defects)
    <n>.txt    the decoded mail for reading: sender, recipient, date,
               subject, a blank line and the body

The status file "connections.json" in the folder counts the connections
that were opened and closed, so a client can be seen to hang up.

    smtp_sink.py --dir FOLDER [--port N] [--user NAME]
                 [--tls-cert FILE --tls-key FILE] [--stall data|end]

With --stall the server goes silent, to test a client's time limits: "data"
never answers the DATA command, "end" never answers the end of the mail.

The user name comes from --user or LT_SMTP_USER, the password only from the
environment variable LT_SMTP_PASS (never from the command line). With port 0
(the default) a free port is chosen. The first line on stdout is
"listening on 127.0.0.1:<port>". SIGTERM and SIGINT stop the server.
"""

import argparse
import asyncio
import email
import email.policy
import json
import logging
import os
import signal
import ssl
import sys
import warnings

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword, syntax

HOST = "127.0.0.1"


def write_atomically(path, data):
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def read_back(raw):
    """The mail as a mail client sees it, by Python's standard parser."""
    msg = email.message_from_bytes(raw, policy=email.policy.default)
    info = {
        "header_names": list(msg.keys()),
        "subject": str(msg.get("Subject", "")),
        "from": str(msg.get("From", "")),
        "to": str(msg.get("To", "")),
        "date": str(msg.get("Date", "")),
        "message_id": str(msg.get("Message-ID", "")),
        "content_type": msg.get_content_type(),
        "charset": msg.get_content_charset() or "",
        "transfer_encoding": str(msg.get("Content-Transfer-Encoding", "")),
        "defects": [type(d).__name__ for d in msg.defects],
    }
    try:
        body = msg.get_content()
    except Exception as error:  # reported to the test, not hidden
        body = ""
        info["defects"].append("get_content: %s" % error)
    # Lines as the sender meant them: the mail's line ends are CRLF.
    info["body_lines"] = body.replace("\r\n", "\n").split("\n")
    if info["body_lines"] and info["body_lines"][-1] == "":
        info["body_lines"].pop()
    info["defects"] += [type(d).__name__ for part in msg.walk() for d in part.defects
                        if part is not msg]
    return info


class Sink:
    def __init__(self, folder, user, password, stall=None):
        self.folder = folder
        self.stall = stall
        self.user = user.encode("utf-8")
        self.password = password.encode("utf-8")
        # Numbering goes on after the mails of an earlier run in the same folder.
        numbers = [int(name[:-4]) for name in os.listdir(folder)
                   if name.endswith(".eml") and name[:-4].isdigit()]
        self.count = max(numbers, default=0)
        self.opened = 0
        self.closed = 0

    def authenticate(self, server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword)
              and auth_data.login == self.user and auth_data.password == self.password)
        # handled=False: the server itself answers "535" to a refused login.
        return AuthResult(success=ok, handled=False, auth_data=auth_data if ok else None)

    async def handle_DATA(self, server, session, envelope):
        if self.stall == "end":
            await asyncio.Event().wait()  # silent until the client hangs up
        self.count += 1
        base = os.path.join(self.folder, "%06d" % self.count)
        raw = envelope.original_content or envelope.content
        info = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "auth_user": session.auth_data.login.decode("utf-8", "replace")
            if session.auth_data else None,
            "tls": session.ssl is not None,
        }
        info.update(read_back(raw))
        write_atomically(base + ".eml", raw)
        readable = ["Von: " + info["from"], "An: " + info["to"], "Datum: " + info["date"],
                    "Betreff: " + info["subject"], ""] + info["body_lines"]
        write_atomically(base + ".txt", ("\n".join(readable) + "\n").encode("utf-8"))
        write_atomically(base + ".json", json.dumps(info, ensure_ascii=False, indent=1)
                         .encode("utf-8"))
        return "250 Message accepted for delivery"

    def connection_changed(self, opened=0, closed=0):
        self.opened += opened
        self.closed += closed
        write_atomically(os.path.join(self.folder, "connections.json"),
                         json.dumps({"opened": self.opened, "closed": self.closed})
                         .encode("utf-8"))


class CountingSMTP(SMTP):
    """One instance per client connection; STARTTLS reuses it."""

    def __init__(self, sink, *args, **kwargs):
        super().__init__(sink, *args, **kwargs)
        self.sink = sink
        self.counted_open = False
        self.counted_close = False

    @syntax("DATA")
    async def smtp_DATA(self, arg):
        if self.sink.stall == "data":
            await asyncio.Event().wait()  # silent until the client hangs up
        await super().smtp_DATA(arg)

    def connection_made(self, transport):
        super().connection_made(transport)
        if not self.counted_open:
            self.counted_open = True
            self.sink.connection_changed(opened=1)

    def connection_lost(self, error):
        try:
            super().connection_lost(error)
        finally:
            if not self.counted_close:
                self.counted_close = True
                self.sink.connection_changed(closed=1)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--dir", required=True, help="folder for the received mails")
    parser.add_argument("--port", type=int, default=0, help="port on 127.0.0.1 (0: any free one)")
    parser.add_argument("--user", default=os.environ.get("LT_SMTP_USER", ""),
                        help="user name of the login (default: $LT_SMTP_USER)")
    parser.add_argument("--tls-cert", help="certificate (PEM) to offer STARTTLS with")
    parser.add_argument("--tls-key", help="key (PEM) of that certificate")
    parser.add_argument("--stall", choices=("data", "end"),
                        help="go silent at the DATA command or after the mail")
    args = parser.parse_args()

    password = os.environ.get("LT_SMTP_PASS", "")
    if not args.user or not password:
        parser.error("a user name (--user or LT_SMTP_USER) and LT_SMTP_PASS are needed")
    # The mails carry names and addresses: readable by this user only, whatever
    # the umask of the caller.
    os.umask(0o077)
    os.makedirs(args.dir, exist_ok=True)

    tls_context = None
    if args.tls_cert:
        tls_context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        tls_context.load_cert_chain(args.tls_cert, args.tls_key)

    # Login without TLS is what this loopback-only server is for; aiosmtpd
    # warns about it (and about its own deprecated fields) on every connection.
    warnings.filterwarnings("ignore", message="Requiring AUTH while not requiring TLS")
    logging.getLogger("mail.log").setLevel(logging.ERROR)

    sink = Sink(args.dir, args.user, password, args.stall)
    sink.connection_changed()
    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)

    def protocol():
        return CountingSMTP(sink, hostname="localhost", loop=loop, tls_context=tls_context,
                            auth_required=True, auth_require_tls=False,
                            authenticator=sink.authenticate)

    server = loop.run_until_complete(loop.create_server(protocol, HOST, args.port))
    port = server.sockets[0].getsockname()[1]
    print("listening on %s:%d" % (HOST, port), flush=True)

    for sig in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(sig, loop.stop)
    try:
        loop.run_forever()
    finally:
        server.close()
        loop.run_until_complete(server.wait_closed())
        loop.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
