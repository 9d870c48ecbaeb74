"""Reads JSON documents with Python's own parser, held strict, and answers
questions about the values in them, for the C++ tests (tests/json_probe.h).

Usage: json_probe.py REQUEST

REQUEST is a file of records, each a header line "KIND LENGTH" or
"KIND DOCUMENT LENGTH", then LENGTH bytes, then a line end:

  document LENGTH        a JSON document (numbered from 0 in order)
  value DOCUMENT LENGTH  the value at a path in that document
  size DOCUMENT LENGTH   the number of members of the array or object there

A path names object members and array places separated by "/", as in
"files/0/components"; the empty path is the whole document.

The standard output holds one line per record, in order:
  =TEXT   a document that was read, or the answer: the value as canonical
          JSON text (keys sorted, no blanks, UTF-8), or the size in decimal
  -       no value at that path
  !REASON the document is not strict JSON, or the question has no answer
Strict JSON here: UTF-8 bytes, no byte order mark, no key twice in one
object, no NaN or Infinity, no control character inside a string, and no
lone surrogate (as "\\ud800"), which no UTF-8 text can hold.
"""

import json
import re
import sys


class NotStrict(ValueError):
    pass


def unique_keys(pairs):
    members = {}
    for key, value in pairs:
        if key in members:
            raise NotStrict("the key %s appears twice in one object" % json.dumps(key))
        members[key] = value
    return members


def no_constant(name):
    raise NotStrict("%s is not JSON" % name)


def check_text(value):
    """Refuses a string (value or key) that holds a lone surrogate."""
    stack = [value]
    while stack:
        item = stack.pop()
        if isinstance(item, str):
            try:
                item.encode("utf-8")
            except UnicodeEncodeError:
                raise NotStrict("a string holds a lone surrogate: %s" % json.dumps(item))
        elif isinstance(item, list):
            stack.extend(item)
        elif isinstance(item, dict):
            stack.extend(item.keys())
            stack.extend(item.values())


def read_document(data):
    text = data.decode("utf-8", errors="strict")
    if text.startswith("\ufeff"):
        raise NotStrict("the document starts with a byte order mark")
    value = json.loads(text, object_pairs_hook=unique_keys, parse_constant=no_constant)
    check_text(value)
    return value


def canonical(value):
    return json.dumps(value, sort_keys=True, ensure_ascii=False, separators=(",", ":"))


MISSING = object()


def lookup(value, path):
    if path == "":
        return value
    for step in path.split("/"):
        if isinstance(value, dict):
            if step not in value:
                return MISSING
            value = value[step]
        elif isinstance(value, list):
            if not re.fullmatch("0|[1-9][0-9]*", step) or int(step) >= len(value):
                return MISSING
            value = value[int(step)]
        else:
            return MISSING
    return value


def answer(kind, document, path):
    if isinstance(document, Exception):
        return "!the document is not strict JSON: %s" % document
    value = lookup(document, path)
    if value is MISSING:
        return "-"
    if kind == "value":
        return "=" + canonical(value)
    if not isinstance(value, (list, dict)):
        return "!a size was asked of %s, which is neither an array nor an object" % canonical(value)
    return "=%d" % len(value)


def records(request):
    at = 0
    while at < len(request):
        end = request.index(b"\n", at)
        header = request[at:end].decode("ascii").split(" ")
        length = int(header[-1])
        body = request[end + 1 : end + 1 + length]
        if len(body) != length or request[end + 1 + length : end + 2 + length] != b"\n":
            raise ValueError("a record is cut short")
        yield header[0], header[1:-1], body
        at = end + 2 + length


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: json_probe.py REQUEST")
    with open(sys.argv[1], "rb") as f:
        request = f.read()
    documents = []
    lines = []
    for kind, numbers, body in records(request):
        if kind == "document" and not numbers:
            try:
                documents.append(read_document(body))
                lines.append("=")
            except (UnicodeDecodeError, ValueError) as e:
                documents.append(e)
                lines.append("!the document is not strict JSON: %s" % e)
        elif kind in ("value", "size") and len(numbers) == 1:
            path = body.decode("utf-8", errors="strict")
            lines.append(answer(kind, documents[int(numbers[0])], path))
        else:
            raise ValueError("unknown record %r" % kind)
    out = sys.stdout.buffer
    for line in lines:
        # One line each, whatever a reason quotes.
        out.write(line.replace("\n", "\\n").encode("utf-8", errors="backslashreplace") + b"\n")


if __name__ == "__main__":
    main()
