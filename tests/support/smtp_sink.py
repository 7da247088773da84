#!/usr/bin/env python3
"""SMTP sink for tests: accepts mail on 127.0.0.1 and keeps each message as
two files in FOLDER, named by arrival: NAME.env ("from\\t<addr>" and one
"to\\t<addr>" line per recipient) and NAME.eml (the data as received), the
.eml renamed into place last. A recipient starting with "refuse" gets 550.
When listening it writes its port into FOLDER/port. A PORT given is shared
(SO_REUSEPORT) with the socket of the caller that keeps it reserved.

usage: smtp_sink.py FOLDER [PORT]   (PORT 0 or none: any free port)
"""
import asyncio
import os
import socket
import sys
import time

from aiosmtpd.smtp import SMTP


class Handler:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.startswith("refuse"):
            return "550 5.1.1 no such mailbox"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.folder, "%020d-%06d" % (time.time_ns(), self.count))
        with open(base + ".env", "w") as f:
            f.write("from\t%s\n" % envelope.mail_from)
            for rcpt in envelope.rcpt_tos:
                f.write("to\t%s\n" % rcpt)
        with open(base + ".tmp", "wb") as f:
            f.write(envelope.original_content or envelope.content)
        os.rename(base + ".tmp", base + ".eml")
        return "250 2.0.0 accepted"


async def main():
    folder = sys.argv[1]
    port = int(sys.argv[2]) if len(sys.argv) > 2 else 0
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    if port != 0:
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT, 1)
    sock.bind(("127.0.0.1", port))
    sock.listen(16)
    handler = Handler(folder)
    loop = asyncio.get_running_loop()
    server = await loop.create_server(lambda: SMTP(handler, hostname="sink.test"), sock=sock)
    tmp = os.path.join(folder, "port.tmp")
    with open(tmp, "w") as f:
        f.write(str(sock.getsockname()[1]))
    os.rename(tmp, os.path.join(folder, "port"))
    async with server:
        await asyncio.Event().wait()


asyncio.run(main())
