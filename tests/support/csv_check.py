#!/usr/bin/env python3
"""Reads an exported CSV file back with Python's csv module and compares it with the table
the test expected: csv_check.py FILE EXPECTED.json

EXPECTED.json: {"header": [...], "rows": [[...], ...], "amountColumns": [indices]}
Checks the UTF-8 byte-order mark, CRLF record ends, the header, every cell (Arabic included)
and that amount columns are plain decimals with three places."""
import csv
import io
import json
import re
import sys


def main():
    path, expected_path = sys.argv[1], sys.argv[2]
    with open(expected_path, encoding="utf-8") as f:
        expected = json.load(f)
    with open(path, "rb") as f:
        raw = f.read()
    if not raw.startswith(b"\xef\xbb\xbf"):
        return "no UTF-8 byte-order mark"
    text = raw.decode("utf-8-sig")   # strict: invalid UTF-8 raises
    if "\n" in text.replace("\r\n", "") and text.count("\r\n") == 0:
        return "records do not end in CRLF"
    rows = list(csv.reader(io.StringIO(text, newline=""), strict=True))
    if not rows:
        return "empty file"
    if rows[0] != expected["header"]:
        return "header %r != %r" % (rows[0], expected["header"])
    body = rows[1:]
    if len(body) != len(expected["rows"]):
        return "%d rows, expected %d" % (len(body), len(expected["rows"]))
    amount = re.compile(r"^-?\d+\.\d{3}$")
    for n, (got, want) in enumerate(zip(body, expected["rows"])):
        if got != want:
            return "row %d: %r != %r" % (n, got, want)
        for i in expected.get("amountColumns", []):
            if not amount.match(got[i]):
                return "row %d: amount %r is not a plain decimal" % (n, got[i])
    if not raw.endswith(b"\r\n"):
        return "last record does not end in CRLF"
    return None


if __name__ == "__main__":
    problem = main()
    if problem:
        print(problem)
        sys.exit(1)
    print("ok")
