"""Simulated Modbus slave for tests, on Debian's python3-pymodbus (3.0).

Run with /usr/bin/python3:

    modbus_peer.py --serial DEVICE [--baud N]
        Modbus RTU on a serial device (e.g. one end of a pty pair).
    modbus_peer.py --tcp rtu|mbap [--port N]
        Loopback TCP on port N (by default one the system picks), with RTU
        frames (CRC, no header) or with the standard Modbus TCP header.

Once serving it prints "READY <port>" (0 for serial). It is then driven by
JSON lines on stdin, each answered by one JSON line on stdout:

    {"cmd":"set","unit":1,"table":"ir","address":0,"values":[1,2]}
    {"cmd":"get","unit":1,"table":"ir","address":0,"count":2} -> "values"
    {"cmd":"silent","on":true}      read requests, answer none; "on":false
                                    replies once what came on a serial
                                    line meanwhile has been read
    {"cmd":"delay","seconds":0.7}   answer each request this late (a slow
                                    meter or gateway); 0 answers at once
    {"cmd":"log"}                   -> "requests": unit, function, address,
                                       count, values, ok
    {"cmd":"clear_log"}
    {"cmd":"quit"}

Replies carry "ok": true, or "ok": false with "error". Tables are "hr",
"ir", "co" and "di". Only addresses that were set exist: any other is
answered with exception 2, and a unit with nothing set does not answer.
The server also ends on SIGTERM and when stdin closes; with --detached it
reads no control lines and runs until SIGTERM.

The store is a SparseStore. A meter simulation is a script of its own that
imports this module and serves its own store class (with its own
addressing) through main(store), with the same command line; e.g.
tools/orb41_meter.py, the simulated ORB41. A store may also list the
function codes it serves in FUNCTIONS (any other is answered with exception
1), request classes of functions pymodbus lacks in REQUESTS (registered
with the server), and carry control commands of its own in command(cmd), which returns the
reply's fields, or None for a command it does not know, and raises
ValueError for one it cannot carry out.
"""

import argparse
import asyncio
import json
import logging
import os
import signal
import sys
import threading

from pymodbus.datastore import ModbusServerContext
from pymodbus.exceptions import NoSuchSlaveException
from pymodbus.framer.rtu_framer import ModbusRtuFramer
from pymodbus.framer.socket_framer import ModbusSocketFramer
from pymodbus.interfaces import IModbusSlaveContext
from pymodbus.pdu import ModbusExceptions
from pymodbus.server.async_io import (
    ModbusConnectedRequestHandler,
    ModbusSerialServer,
    ModbusSingleRequestHandler,
    ModbusTcpServer,
)

TABLES = ("hr", "ir", "co", "di")
MAX_UNIT = 247

# pymodbus' one-letter store names, as its function-code mapper gives them.
_TABLE_OF_LETTER = {"h": "hr", "i": "ir", "c": "co", "d": "di"}


class CommandError(Exception):
    """A control command that cannot be carried out."""


class SparseStore:
    """Registers and bits per unit; only addresses that were set exist.

    Addresses are the ones on the wire. A meter map overrides exists(),
    read() and write() to add its own addressing or computed values.
    """

    def __init__(self):
        self._units = {}  # unit -> table -> address -> value

    @staticmethod
    def _clean(table, value):
        if table in ("co", "di"):
            return 1 if value else 0
        return int(value)

    def set(self, unit, table, address, values):
        tables = self._units.setdefault(unit, {t: {} for t in TABLES})
        for i, value in enumerate(values):
            tables[table][address + i] = self._clean(table, value)

    def has_unit(self, unit):
        return unit in self._units

    def exists(self, unit, table, address, count):
        cells = self._units.get(unit, {}).get(table, {})
        return count > 0 and all(a in cells for a in range(address, address + count))

    def read(self, unit, table, address, count):
        cells = self._units[unit][table]
        return [cells[a] for a in range(address, address + count)]

    def write(self, unit, table, address, values):
        cells = self._units[unit][table]
        for i, value in enumerate(values):
            cells[address + i] = self._clean(table, value)


class UnitContext(IModbusSlaveContext):
    """One unit's view of the store, addresses exactly as on the wire."""

    def __init__(self, store, unit):
        self.store = store
        self.unit = unit
        self._written = None

    def reset(self):
        pass

    def _table(self, fx):
        return _TABLE_OF_LETTER[self.decode(fx)]

    def validate(self, fx, address, count=1):
        return self.store.exists(self.unit, self._table(fx), address, count)

    def getValues(self, fx, address, count=1):  # noqa: N802 (pymodbus' name)
        # pymodbus answers a single write with what it reads back; a meter
        # echoes the request, also where the cell does not keep the value
        # (a command coil that clears itself).
        if fx in (5, 6) and self._written is not None and self._written[:2] == (fx, address):
            return list(self._written[2])[:count]
        return self.store.read(self.unit, self._table(fx), address, count)

    def setValues(self, fx, address, values):  # noqa: N802 (pymodbus' name)
        self._written = (fx, address, list(values))
        self.store.write(self.unit, self._table(fx), address, values)


class PeerServerContext(ModbusServerContext):
    """Units appear as the test sets them; a silent peer has none."""

    def __init__(self, store):
        super().__init__(slaves={}, single=False)
        self.store = store
        self.silent = False
        self.delay = 0.0
        self.log = []

    def __contains__(self, unit):
        return not self.silent and self.store.has_unit(unit)

    def __getitem__(self, unit):
        if unit not in self:
            raise NoSuchSlaveException(f"no unit {unit}")
        return UnitContext(self.store, unit)

    def slaves(self):
        # The framers let every frame through when 0 is listed; which units
        # answer is decided in __getitem__, so that later units count too.
        return list(range(0, MAX_UNIT + 1))

    def record(self, request, response):
        values = getattr(request, "values", None)
        if values is None and hasattr(request, "value"):
            values = [request.value]
        values = [int(v) for v in (values or [])]
        count = getattr(request, "count", None)
        if count is None:
            count = len(values) if values else 1
        self.log.append(
            {
                "unit": int(request.unit_id),
                "function": int(request.function_code),
                "address": int(getattr(request, "address", 0)),
                "count": int(count),
                "values": values,
                "ok": int(response.function_code) < 0x80,
            }
        )


class _LoggedRequests:
    """Logs each request with the answer it gets (unanswered ones are not
    served and not logged)."""

    _request = None

    def execute(self, request, *addr):
        self._request = request
        try:
            context = self.server.context
            served = getattr(context.store, "FUNCTIONS", None)
            if served is not None and request.function_code not in served and request.unit_id in context:
                response = request.doException(ModbusExceptions.IllegalFunction)
                response.transaction_id = request.transaction_id
                response.unit_id = request.unit_id
                self.send(response, *addr)
            else:
                super().execute(request, *addr)
        finally:
            self._request = None

    def send(self, message, *addr, **kwargs):
        if self._request is not None:
            self.server.context.record(self._request, message)
        delay = self.server.context.delay
        if delay > 0:
            # Later requests are still read and served meanwhile, each
            # answered as late.
            send = super().send
            asyncio.get_running_loop().call_later(delay, lambda: send(message, *addr, **kwargs))
        else:
            super().send(message, *addr, **kwargs)


class LoggedTcpHandler(_LoggedRequests, ModbusConnectedRequestHandler):
    pass


class LoggedSerialHandler(_LoggedRequests, ModbusSingleRequestHandler):
    pass


class _ExpectedNoise(logging.Filter):
    """Drops what pymodbus reports as errors in normal use of the peer."""

    TEXTS = (
        "requested slave does not exist",
        "has been cancelled",
        "has been canceled",
        "aborting active session",
        "Exception Response(",
    )

    def filter(self, record):
        text = record.getMessage()
        return not any(t in text for t in self.TEXTS)


class Control:
    """Runs control commands on the event loop's thread, so that the store
    is never touched by two threads."""

    def __init__(self, context, stop, serial_servers=()):
        self.context = context
        self.stop = stop
        self.serial_servers = list(serial_servers)

    def reply(self, obj):
        try:
            sys.stdout.write(json.dumps(obj, separators=(",", ":")) + "\n")
            sys.stdout.flush()
        except (BrokenPipeError, ValueError):
            self.stop.set()

    def line(self, text):
        text = text.strip()
        if not text:
            return
        try:
            cmd = json.loads(text)
        except (ValueError, RecursionError) as exc:
            self.reply({"ok": False, "error": f"not JSON: {exc}"})
            return
        if isinstance(cmd, dict) and cmd.get("cmd") == "silent" and cmd.get("on") is False and self.context.silent:
            asyncio.get_running_loop().create_task(self._speak_again(cmd))
        else:
            self._answer(cmd)

    def _answer(self, cmd):
        try:
            if not isinstance(cmd, dict):
                raise CommandError("a command is a JSON object")
            self.reply(dict(ok=True, **self.run(cmd)))
        except (CommandError, ValueError) as exc:
            self.reply({"ok": False, "error": str(exc)})
        except Exception as exc:  # a bad line never ends the server
            self.reply({"ok": False, "error": f"{type(exc).__name__}: {exc}"})

    async def _speak_again(self, cmd):
        """Ends a silence once what reached the serial lines during it has
        been read (a request stays in the handler's queue until it has been
        served): a request that came while the meter was silent stays
        unanswered however late this process gets to read it."""
        loop = asyncio.get_running_loop()
        deadline = loop.time() + 2.0
        while loop.time() < deadline and not self._lines_read():
            await asyncio.sleep(0.002)
        self._answer(cmd)

    def _lines_read(self):
        for server in self.serial_servers:
            try:
                if server.transport is not None and server.transport.serial.in_waiting > 0:
                    return False
            except (OSError, AttributeError):
                pass
            protocol = server.protocol
            if protocol is not None and not protocol.receive_queue.empty():
                return False
        return True

    @staticmethod
    def _int(cmd, key, low, high):
        value = cmd.get(key)
        if not isinstance(value, int) or isinstance(value, bool) or not low <= value <= high:
            raise CommandError(f'"{key}" must be an integer from {low} to {high}')
        return value

    def _where(self, cmd):
        unit = self._int(cmd, "unit", 0, MAX_UNIT)
        table = cmd.get("table")
        if table not in TABLES:
            raise CommandError(f'"table" must be one of {", ".join(TABLES)}')
        return unit, table, self._int(cmd, "address", 0, 0xFFFF)

    def run(self, cmd):
        name = cmd.get("cmd")
        store = self.context.store
        if name == "set":
            unit, table, address = self._where(cmd)
            values = cmd.get("values")
            if not isinstance(values, list) or not values:
                raise CommandError('"values" must be a non-empty list')
            if address + len(values) > 0x10000:
                raise CommandError("values run past address 65535")
            for v in values:
                if not isinstance(v, int) or not 0 <= v <= 0xFFFF:
                    raise CommandError("values must be integers from 0 to 65535")
            store.set(unit, table, address, values)
            return {}
        if name == "get":
            unit, table, address = self._where(cmd)
            count = self._int(cmd, "count", 1, 0x10000 - address)
            if not store.exists(unit, table, address, count):
                raise CommandError(f"unit {unit} {table} {address}..{address + count - 1} not all set")
            return {"values": store.read(unit, table, address, count)}
        if name == "silent":
            on = cmd.get("on")
            if not isinstance(on, bool):
                raise CommandError('"on" must be true or false')
            self.context.silent = on
            return {}
        if name == "delay":
            seconds = cmd.get("seconds")
            if not isinstance(seconds, (int, float)) or isinstance(seconds, bool) or not 0 <= seconds <= 60:
                raise CommandError('"seconds" must be a number from 0 to 60')
            self.context.delay = float(seconds)
            return {}
        if name == "log":
            return {"requests": list(self.context.log)}
        if name == "clear_log":
            self.context.log.clear()
            return {}
        if name == "quit":
            self.stop.set()
            return {}
        own = getattr(store, "command", None)
        result = own(cmd) if own is not None else None
        if result is not None:
            return result
        raise CommandError(f"unknown command {name!r}")


def _read_stdin(loop, control):
    """Hands each stdin line to the loop; the end of stdin stops the server."""
    pending = b""
    while True:
        try:
            chunk = os.read(0, 65536)
        except OSError:
            chunk = b""
        if not chunk:
            break
        pending += chunk
        while b"\n" in pending:
            raw, pending = pending.split(b"\n", 1)
            loop.call_soon_threadsafe(control.line, raw.decode("utf-8", "replace"))
    try:
        loop.call_soon_threadsafe(control.stop.set)
    except RuntimeError:  # loop already closed
        pass


def _register_requests(server, store):
    """Request classes of functions pymodbus does not know, listed by the
    store in REQUESTS (e.g. a maker's own command function)."""
    for request in getattr(store, "REQUESTS", ()):
        server.decoder.register(request)


async def serve(args, store):
    loop = asyncio.get_running_loop()
    stop = asyncio.Event()
    for sig in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(sig, stop.set)

    context = PeerServerContext(store)
    if args.serial:
        server = ModbusSerialServer(
            context,
            framer=ModbusRtuFramer,
            port=args.serial,
            baudrate=args.baud,
            ignore_missing_slaves=True,
            handler=LoggedSerialHandler,
        )
        _register_requests(server, store)
        await server.start()
        if server.transport is None:
            raise OSError(f"cannot open {args.serial}")
        port = 0
        task = None
    else:
        framer = ModbusRtuFramer if args.tcp == "rtu" else ModbusSocketFramer
        server = ModbusTcpServer(
            context,
            framer=framer,
            address=("127.0.0.1", args.port),
            ignore_missing_slaves=True,
            handler=LoggedTcpHandler,
        )
        _register_requests(server, store)
        task = asyncio.create_task(server.serve_forever())
        await asyncio.wait({task, server.serving}, return_when=asyncio.FIRST_COMPLETED)
        if not server.serving.done():
            task.result()  # raises why it could not listen
        port = server.server.sockets[0].getsockname()[1]

    control = Control(context, stop, [server] if args.serial else [])
    sys.stdout.write(f"READY {port}\n")
    sys.stdout.flush()
    if not args.detached:
        threading.Thread(target=_read_stdin, args=(loop, control), daemon=True).start()

    await stop.wait()
    await server.shutdown()
    if task is not None:
        task.cancel()


def main(store=SparseStore, description="Simulated Modbus slave for tests."):
    """Serves a new `store` (a class) as the command line says."""
    parser = argparse.ArgumentParser(description=description)
    link = parser.add_mutually_exclusive_group(required=True)
    link.add_argument("--serial", metavar="DEVICE", help="serve Modbus RTU on a serial device")
    link.add_argument("--tcp", choices=("rtu", "mbap"), help="serve on 127.0.0.1 with this framing")
    parser.add_argument("--baud", type=int, default=9600)
    parser.add_argument("--port", type=int, default=0, help="TCP port (0: one the system picks)")
    parser.add_argument("--detached", action="store_true",
                        help="take no control lines; run until SIGTERM (demo runs)")
    args = parser.parse_args()

    handler = logging.StreamHandler(sys.stderr)
    handler.addFilter(_ExpectedNoise())
    # pymodbus configures the root logger on import; replace that.
    logging.basicConfig(level=logging.WARNING, handlers=[handler], force=True)
    logging.getLogger("pymodbus").setLevel(logging.WARNING)

    try:
        asyncio.run(serve(args, store()))
    except Exception as exc:  # noqa: BLE001 (report why the server could not start)
        print(f"modbus_peer: {exc}", file=sys.stderr)
        sys.stdout.flush()
        os._exit(1)
    sys.stdout.flush()
    # The stdin reader may still be blocked in read(); do not wait for it.
    os._exit(0)


if __name__ == "__main__":
    main()
