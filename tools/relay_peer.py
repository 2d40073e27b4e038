#!/usr/bin/python3
"""An independent relay client and relay server for tests, written from the
relay's line format (standard library only).

Request line: "%03d-%05d-%020d-%03d-" (COM port, speed, telephone number,
request length n), each request byte as three decimal digits, then a NUL
(36 + 3n bytes). Answer: three decimal digits per byte of the answer frame,
no terminator; "000" first means the transaction failed. An answer is
framed here by its own rule: three groups, then byte 2 + 5 groups in all.

    relay_peer.py server [--port N]
        Listens on 127.0.0.1 and answers each request line with the next
        scripted reply (by default the failure form, 15 zeros).
    relay_peer.py client
        Opens relay conversations to a server on command.

Once ready it prints "READY <port>" (0 for the client) and is driven by JSON
lines on stdin (tools/control_line.py), each answered by one JSON line.

Server commands:
    {"cmd":"script","replies":[REPLY, ...]}   replies for the next lines
    {"cmd":"lines"}        -> "lines": each line received, its NUL dropped
    {"cmd":"close"}        closes every conversation now
  A REPLY is an object: "text" (sent as it is, split at the offsets of
  "split" with "gap" seconds between the pieces; "delay" seconds after the
  line came), or "silent": true (no answer), or "close": true (the
  conversation is closed instead of answered).

Client commands:
    {"cmd":"connect","port":N,"source":"127.0.0.2","reading":true} -> "id"
                           (source optional; "reading": false takes no
                           answers at all, with a small receive buffer)
    {"cmd":"request","id":I,"com":2,"speed":9600,"phone":0,"bytes":[1,4,0,0,0,2]}
                           sends the request line
    {"cmd":"send","id":I,"text":"...","nul":true,"split":[5],"gap":0.05,"shut":true}
                           sends any text (latin-1), with a NUL when asked,
                           then ("shut") closes its sending side only
    {"cmd":"answers","id":I} -> "answers": whole answers received so far
                           (taken), "rest": what is left, "closed": whether
                           the server has closed the conversation
    {"cmd":"close","id":I}
    {"cmd":"reconnect","id":I,"port":N,"half":false} -> "id"
                           closes conversation I (only its sending side
                           with "half") and opens a new one at once
    {"cmd":"flood","id":I,"bytes":N,"fill":"7"}
                           sends N bytes `fill` ("7" unless given) in the
                           background, as fast as the server takes them
    {"cmd":"flooded","id":I} -> "done": bytes sent so far, "running",
                           "error" (what ended it early, else "")
    {"cmd":"churn","port":N,"count":K}
                           opens and closes K conversations one after the
                           other in the background, as fast as it can
    {"cmd":"churned"}      -> "done", "running", "error" as for "flooded"
    {"cmd":"steady","port":N,"count":K,"gap":0.2,"com":2,"speed":9600,"phone":0,"bytes":[...]}
                           a well-behaved client in the background: K
                           times, sends the request line on a conversation
                           of its own, reads its whole answer (10 s at most)
                           and waits "gap" seconds
    {"cmd":"steadied"}     -> "done", "running", "error", "times": seconds
                           from each line sent to its whole answer,
                           "answers": the answers
    {"cmd":"pester","port":N,"drops":D,"seconds":S}
                           in the background, for S seconds and until the
                           server has dropped it D times (two minutes at
                           most): connects with a small receive buffer,
                           sends NULs (empty lines) and reads nothing until
                           the server drops it, and connects again at once
    {"cmd":"pestered"}     -> "done" (conversations dropped), "running", "error"
"""

import argparse
import os
import socket
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import control_line  # noqa: E402

FAILURE = "0" * 15


def request_line(com, speed, phone, data):
    """The line a relay client sends, with its NUL."""
    text = "%03d-%05d-%020d-%03d-" % (com, speed, phone, len(data))
    text += "".join("%03d" % b for b in data)
    return text.encode("ascii") + b"\0"


def frame(text):
    """Length of the first whole answer in `text`, 0 while incomplete, -1
    when it cannot be one."""
    if any(not c.isdigit() for c in text[:9]):
        return -1
    if len(text) < 9:
        return 0
    total = 3 * (int(text[6:9]) + 5)
    if len(text) < total:
        return 0
    return total


class Job:
    """Work that goes on in the background while the test runs the server:
    its progress is asked for with another command."""

    def __init__(self, work, *args):
        self.lock = threading.Lock()
        self.done = 0
        self.running = True
        self.error = ""
        self.times = []
        self.answers = []
        threading.Thread(target=self.run, args=(work,) + args, daemon=True).start()

    def run(self, work, *args):
        try:
            work(self, *args)
        except OSError as exc:
            with self.lock:
                self.error = str(exc) or type(exc).__name__
        with self.lock:
            self.running = False

    def count(self, n):
        with self.lock:
            self.done += n

    def state(self):
        with self.lock:
            return {"done": self.done, "running": self.running, "error": self.error}


def flood(job, sock, total, fill):
    chunk = fill.encode("latin-1") * (1 << 20)
    left = total
    while left > 0:
        n = min(left, len(chunk))
        sock.sendall(chunk[:n])
        job.count(n)
        left -= n


def churn(job, port, count):
    for _ in range(count):
        sock = socket.create_connection(("127.0.0.1", port), timeout=30)
        sock.close()
        job.count(1)


def steady(job, port, count, gap, line):
    sock = socket.create_connection(("127.0.0.1", port), timeout=10)
    try:
        for _ in range(count):
            start = time.monotonic()
            sock.sendall(line)
            text = ""
            while frame(text) == 0:
                data = sock.recv(4096)
                if not data:
                    raise OSError("the server closed the conversation")
                text += data.decode("latin-1")
            if frame(text) < 0:
                raise OSError("not an answer: %r" % text)
            with job.lock:
                job.times.append(time.monotonic() - start)
                job.answers.append(text[:frame(text)])
            job.count(1)
            time.sleep(gap)
    finally:
        sock.close()


def pester(job, port, drops, seconds):
    start = time.monotonic()
    empty = b"\0" * 65536

    def more():
        now = time.monotonic() - start
        return now < 120 and (now < seconds or job.state()["done"] < drops)

    while more():
        sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        sock.settimeout(1.0)
        try:
            sock.connect(("127.0.0.1", port))
            while more():
                try:
                    sock.send(empty)
                except socket.timeout:
                    continue
        except OSError:
            job.count(1)
        finally:
            sock.close()


def send_pieces(sock, data, split, gap):
    start = 0
    for cut in sorted(split or []) + [len(data)]:
        if cut <= start:
            continue
        sock.sendall(data[start:cut])
        start = cut
        if start < len(data) and gap:
            time.sleep(gap)


class Server:
    def __init__(self, port):
        self.lock = threading.Lock()
        self.replies = []
        self.lines = []
        self.conns = []
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", port))
        self.listener.listen(8)
        self.port = self.listener.getsockname()[1]
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        while True:
            try:
                conn, _ = self.listener.accept()
            except OSError:
                return
            with self.lock:
                self.conns.append(conn)
            threading.Thread(target=self.serve, args=(conn,), daemon=True).start()

    def serve(self, conn):
        pending = b""
        while True:
            try:
                data = conn.recv(4096)
            except OSError:
                return
            if not data:
                return
            pending += data
            while b"\0" in pending:
                line, pending = pending.split(b"\0", 1)
                if not self.answer(conn, line):
                    return

    def answer(self, conn, line):
        with self.lock:
            self.lines.append(line.decode("latin-1"))
            reply = self.replies.pop(0) if self.replies else {"text": FAILURE}
        time.sleep(reply.get("delay", 0))
        if reply.get("close"):
            conn.shutdown(socket.SHUT_RDWR)
            conn.close()
            return False
        if reply.get("silent"):
            return True
        try:
            send_pieces(conn, reply["text"].encode("latin-1"), reply.get("split"), reply.get("gap", 0))
        except OSError:
            return False
        return True

    def control(self, cmd):
        name = cmd.get("cmd")
        with self.lock:
            if name == "script":
                self.replies.extend(cmd["replies"])
                return {}
            if name == "lines":
                return {"lines": list(self.lines)}
            if name == "close":
                for conn in self.conns:
                    try:
                        conn.shutdown(socket.SHUT_RDWR)
                        conn.close()
                    except OSError:
                        pass
                self.conns = []
                return {}
        raise ValueError("unknown command %r" % name)


class Conversation:
    def __init__(self, port, source, reading):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        if source:
            self.sock.bind((source, 0))
        if not reading:
            self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        self.sock.connect(("127.0.0.1", port))
        self.lock = threading.Lock()
        self.text = ""
        self.closed = False
        self.flooding = None
        if reading:
            threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        while True:
            try:
                data = self.sock.recv(4096)
            except OSError:
                data = b""
            with self.lock:
                if not data:
                    self.closed = True
                    return
                self.text += data.decode("latin-1")

    def close(self):
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.sock.close()

    def answers(self):
        with self.lock:
            found = []
            while True:
                n = frame(self.text)
                if n <= 0:
                    break
                found.append(self.text[:n])
                self.text = self.text[n:]
            return {"answers": found, "rest": self.text, "closed": self.closed}


class Client:
    def __init__(self):
        self.conversations = {}
        self.churning = None
        self.steadying = None
        self.pestering = None

    def control(self, cmd):
        name = cmd.get("cmd")
        if name == "churn":
            self.churning = Job(churn, int(cmd["port"]), int(cmd["count"]))
            return {}
        if name == "churned":
            return self.churning.state()
        if name == "steady":
            line = request_line(int(cmd["com"]), int(cmd["speed"]), int(cmd.get("phone", 0)), cmd["bytes"])
            self.steadying = Job(steady, int(cmd["port"]), int(cmd["count"]), float(cmd.get("gap", 0)), line)
            return {}
        if name == "steadied":
            state = self.steadying.state()
            with self.steadying.lock:
                state.update(times=list(self.steadying.times), answers=list(self.steadying.answers))
            return state
        if name == "pester":
            self.pestering = Job(pester, int(cmd["port"]), int(cmd["drops"]), float(cmd["seconds"]))
            return {}
        if name == "pestered":
            return self.pestering.state()
        if name == "connect":
            conv = Conversation(int(cmd["port"]), cmd.get("source"), cmd.get("reading", True))
            ident = len(self.conversations) + 1
            self.conversations[ident] = conv
            return {"id": ident}
        conv = self.conversations[int(cmd["id"])]
        if name == "request":
            data = request_line(int(cmd["com"]), int(cmd["speed"]), int(cmd.get("phone", 0)), cmd["bytes"])
            send_pieces(conv.sock, data, cmd.get("split"), cmd.get("gap", 0))
            return {"line": data.decode("latin-1")}
        if name == "send":
            data = cmd["text"].encode("latin-1") + (b"\0" if cmd.get("nul") else b"")
            send_pieces(conv.sock, data, cmd.get("split"), cmd.get("gap", 0))
            if cmd.get("shut"):
                conv.sock.shutdown(socket.SHUT_WR)
            return {}
        if name == "answers":
            return conv.answers()
        if name == "flood":
            conv.flooding = Job(flood, conv.sock, int(cmd["bytes"]), cmd.get("fill", "7"))
            return {}
        if name == "flooded":
            return conv.flooding.state()
        if name == "close":
            conv.close()
            return {}
        if name == "reconnect":
            if cmd.get("half"):
                conv.sock.shutdown(socket.SHUT_WR)
            else:
                conv.close()
            new = Conversation(int(cmd["port"]), None, True)
            ident = len(self.conversations) + 1
            self.conversations[ident] = new
            return {"id": ident}
        raise ValueError("unknown command %r" % name)


def main():
    parser = argparse.ArgumentParser(description="Relay client and server for tests.")
    parser.add_argument("role", choices=("server", "client"))
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()
    peer = Server(args.port) if args.role == "server" else Client()
    print("READY %d" % (peer.port if args.role == "server" else 0), flush=True)
    for line in sys.stdin:
        if not control_line.handle(line, peer.control, (ValueError, KeyError, OSError)):
            break


if __name__ == "__main__":
    main()
