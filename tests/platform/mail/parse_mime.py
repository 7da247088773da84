#!/usr/bin/env python3
"""Reads a MIME message from the file named on the command line with the
standard email package and prints what a mail reader would see, one item a
line, tab-separated:
  type <content type> <is multipart>
  header <name> <value as a Python literal>       (every top-level header)
  subject <decoded subject>
  part <content-type header or -> <file name or -> <decoded payload in hex>
  defects <count over the whole message>
"""
import email
import email.header
import email.policy
import sys

with open(sys.argv[1], "rb") as f:
    raw = f.read()
msg = email.message_from_bytes(raw, policy=email.policy.compat32)
print(f"type\t{msg.get_content_type()}\t{msg.is_multipart()}")
for name, value in msg.items():
    print(f"header\t{name}\t{value!r}")
subject = msg.get("Subject")
if subject is not None:
    decoded = str(email.header.make_header(email.header.decode_header(subject)))
    print(f"subject\t{decoded}")
if msg.is_multipart():
    for part in msg.get_payload():
        ct = part.get("Content-Type", "-")
        fn = part.get_filename() or "-"
        payload = part.get_payload(decode=True) or b""
        print(f"part\t{ct}\t{fn}\t{payload.hex()}")
print(f"defects\t{sum(len(p.defects) for p in msg.walk())}")
