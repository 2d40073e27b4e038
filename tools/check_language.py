"""Checks the shipped language file resources/language.ini.

Run with /usr/bin/python3:

    check_language.py [PATH]

Each language section must hold the keys 0000 to 0449 in order, without a
gap, each with a non-empty quoted text. The program tells communication
errors apart by finding texts 22 to 25 inside a message, so none of them may
occur inside another text of its section. Texts never carry a '%' (they are
put into formatted captions) nor leading or trailing blanks (the code adds
separators and units). Prints every problem found; the exit status is 1 when
there is one.
"""

import os
import re
import sys

LANGUAGES = ["Español", "English", "Deutsch", "Português", "Italiano"]
LAST_TEXT = 449                 # the highest number the programs read
COMM_ERRORS = (22, 23, 24, 25)  # COM port, write, no answer, CRC

ITEM = re.compile(r'^(\S+)\s*=\s*(.*)$')
ESCAPES = {'"': '"', "\\": "\\", "n": "\n"}


def unquote(raw, where, problems):
    """The text of a quoted value, or None when it is malformed."""
    if len(raw) < 2 or raw[0] != '"' or raw[-1] != '"':
        problems.append(f"{where}: value is not in double quotes")
        return None
    body, text, i = raw[1:-1], [], 0
    while i < len(body):
        c = body[i]
        if c == "\\":
            if i + 1 >= len(body) or body[i + 1] not in ESCAPES:
                problems.append(f"{where}: unknown escape in {raw}")
                return None
            text.append(ESCAPES[body[i + 1]])
            i += 2
            continue
        if c == '"':
            problems.append(f"{where}: unescaped quote in {raw}")
            return None
        text.append(c)
        i += 1
    return "".join(text)


def read_sections(path, problems):
    """[(name, [(key, text)])] in file order."""
    with open(path, "rb") as f:
        data = f.read()
    try:
        content = data.decode("utf-8")
    except UnicodeDecodeError as e:
        problems.append(f"not valid UTF-8: {e}")
        content = data.decode("utf-8", errors="replace")
    if content.startswith("\ufeff"):
        problems.append("file starts with a byte-order mark")
        content = content[1:]

    sections = []
    for number, line in enumerate(content.split("\n"), start=1):
        where = f"line {number}"
        line = line.rstrip("\r")
        if not line.strip():
            continue
        if line.startswith("[") and line.endswith("]"):
            sections.append((line[1:-1], []))
            continue
        m = ITEM.match(line)
        if not m:
            problems.append(f"{where}: neither a section nor an item: {line!r}")
            continue
        if not sections:
            problems.append(f"{where}: item before the first section")
            continue
        text = unquote(m.group(2).strip(), where, problems)
        if text is not None:
            sections[-1][1].append((m.group(1), text))
    return sections


def check_section(name, items, problems):
    expected = [f"{n:04d}" for n in range(LAST_TEXT + 1)]
    keys = [k for k, _ in items]
    if keys != expected:
        seen = set(keys)
        missing = [k for k in expected if k not in seen]
        extra = sorted(seen - set(expected))
        dupes = sorted({k for k in keys if keys.count(k) > 1})
        if missing:
            problems.append(f"[{name}] missing keys: {', '.join(missing)}")
        if extra:
            problems.append(f"[{name}] unexpected keys: {', '.join(extra)}")
        if dupes:
            problems.append(f"[{name}] repeated keys: {', '.join(dupes)}")
        if not (missing or extra or dupes):
            problems.append(f"[{name}] keys out of order")

    texts = {}
    for key, text in items:
        if key.isdigit():
            texts.setdefault(int(key), text)
        if not text:
            problems.append(f"[{name}] {key}: empty text")
        elif text != text.strip():
            problems.append(f"[{name}] {key}: leading or trailing blanks: {text!r}")
        if "%" in text:
            problems.append(f"[{name}] {key}: holds '%': {text!r}")

    for n in COMM_ERRORS:
        needle = texts.get(n, "")
        if not needle:
            continue
        for other, text in texts.items():
            if other != n and needle in text:
                problems.append(
                    f"[{name}] text {n} ({needle!r}) occurs inside text {other}: {text!r}")


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    path = argv[1] if len(argv) > 1 else os.path.join(here, "..", "resources", "language.ini")
    problems = []
    sections = read_sections(path, problems)

    names = [name for name, _ in sections]
    if names != LANGUAGES:
        problems.append(f"sections are {names}, expected {LANGUAGES}")
    for name, items in sections:
        check_section(name, items, problems)

    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} problem(s) in {path}")
        return 1
    print(f"{path}: {len(sections)} languages, texts 0 to {LAST_TEXT}, no problems")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
