"""The control channel of the simulated peers (modem_sim.py,
ft12_secondary.py, cz2000_sim.py): one JSON object a line on stdin, one JSON
answer a line on stdout, {"ok": true, ...} or {"ok": false, "error": ...}."""

import json
import sys


def reply(obj):
    sys.stdout.write(json.dumps(obj) + "\n")
    sys.stdout.flush()


def handle(line, control, errors, typed=()):
    """Answers one control line with the fields control(request) returns;
    returns False on {"cmd":"quit"}. An exception of `errors` is answered
    with its text, one of `typed` with its type and text."""
    line = line.strip()
    if not line:
        return True
    try:
        request = json.loads(line)
        if not isinstance(request, dict):
            raise ValueError("a command is a JSON object")
        if request.get("cmd") == "quit":
            reply({"ok": True})
            return False
        answer = {"ok": True}
        answer.update(control(request))
        reply(answer)
    except errors as exc:
        reply({"ok": False, "error": str(exc)})
    except typed as exc:
        reply({"ok": False, "error": f"{type(exc).__name__}: {exc}"})
    return True
