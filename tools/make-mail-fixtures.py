#!/usr/bin/env python3
"""Writes the mail client's test answers in Tests/Data/mail/: real MIME messages made by Python's email
package, turned into the mail API's JSON shape (parts, headers, base64url body data)."""

import base64
import json
import pathlib
from email.message import EmailMessage

OUT = pathlib.Path(__file__).resolve().parent.parent / "Tests" / "Data" / "mail"


def body_data(part, pad):
    raw = part.get_payload(decode=True) or b""
    text = base64.urlsafe_b64encode(raw).decode("ascii")
    return text if pad else text.rstrip("=")


def to_api(part, pad=False):
    node = {"mimeType": part.get_content_type(),
            "headers": [{"name": k, "value": str(v)} for k, v in part.items()]}
    if part.is_multipart():
        node["body"] = {"size": 0}
        node["parts"] = [to_api(p, pad) for p in part.iter_parts()]
    else:
        node["body"] = {"size": len(part.get_payload(decode=True) or b""), "data": body_data(part, pad)}
    return node


def message(subject, sender="Ann Example <ann@example.com>"):
    m = EmailMessage()
    m["From"] = sender
    m["To"] = "me@example.com"
    m["Subject"] = subject
    return m


def alternative():
    m = message("Lunch on Friday?")
    m.set_content("Plain words win.\nSee you at noon.\n")
    m.add_alternative("<html><body><p>Rich <b>words</b></p></body></html>", subtype="html")
    return m


def html_only():
    m = message("Newsletter")
    m.set_content("<html><head><style>p{color:red}</style><script>\nvar x = 1;\n</script></head>"
                  "<body><p>Line one</p>Line&nbsp;two<BR>&amp;lt;b&amp;gt;</body></html>", subtype="html")
    return m


def latin1_text():
    m = message("Caf\u00e9")
    m.set_content("Caf\u00e9 au lait".encode("latin-1"), maintype="text", subtype="plain",
                  cte="base64")
    return m


def attachment_only():
    m = message("Scan")
    m.set_content(b"%PDF-1.4 fake", maintype="application", subtype="pdf", filename="scan.pdf")
    return m


def long_text(characters):
    m = message("Long")
    # The package ends a text with a line feed; it counts.
    m.set_content("x" * (characters - 1) + "\n")
    return m


def thread(thread_id, messages, pad=False):
    return {"id": thread_id, "historyId": "1",
            "messages": [{"id": f"m{i}", "threadId": thread_id, "labelIds": ["INBOX"], "snippet": "s",
                          "payload": to_api(m, pad)} for i, m in enumerate(messages)]}


def write(name, value):
    (OUT / name).write_text(json.dumps(value, indent=1, sort_keys=True) + "\n")


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    write("thread-kinds.json", thread("kinds", [alternative(), html_only(), latin1_text(), attachment_only()]))
    nine = [message(f"n{i}") for i in range(9)]
    for i, m in enumerate(nine):
        m.set_content(f"message {i}\n")
    write("thread-nine.json", thread("nine", nine, pad=True))
    write("thread-long.json", thread("long", [long_text(5000), long_text(5001)]))
    write("thread-eight.json", thread("eight", [long_text(5000) for _ in range(8)]))


if __name__ == "__main__":
    main()
