#!/usr/bin/python3
"""Simulated ORB41QX meter: the generic Modbus peer (modbus_peer.py) serving
the ORB41QX's store.

Run with /usr/bin/python3 (python3-pymodbus):

    orb41qx_meter.py --serial DEVICE [--baud N]
    orb41qx_meter.py --tcp rtu|mbap [--port N]
        One line, as modbus_peer.py serves it: "READY <port>", then the
        peer's control lines (set, get, silent, delay, log, clear_log, quit)
        and the ORB41QX command below.
    orb41qx_meter.py --link serial:DEVICE --link rtu:PORT --link mbap:PORT
                     [--baud N] [--detached]
        Several lines at once from one store (the demo run): a serial
        device, loopback TCP ports with RTU frames or with the Modbus TCP
        header. It prints "READY <port> ..." with each TCP port in the order
        given, then serves as above.

The meter
---------
- It answers one unit address, 1 unless the control command moves it.
- Functions 3 and 4 read one register space; 6 and 16 write it, so a
  setting written is read back with 4. Any other function but 14 gets
  exception 1; an address outside the map below (or a block that reaches
  one) exception 2.
- 32-bit values (floats, the hour counters and the firmware version) sit
  in two registers laid out by register 201: 1 has the low word in the
  lower register, any other value the high word.
- A write of register 213 clears and leaves 213 at 0: 1 the maximum demand,
  2 the maxima and minima, 3 the energy counters.
- Function 14 (the maker's command): unit, 14, guard bytes 0x5A 0xA5, the
  password of register 2050 (high byte first), a command code, 0xFF. Code 2
  clears the maximum demand, 3 the maxima and minima; the answer echoes the
  eight bytes (with CRC on RTU lines: ten bytes). Wrong guard bytes, a
  wrong password or another code: exception 3.

    Registers    Contents                                   Names
    0-65         33 instantaneous floats (value i at 2i)     INST0 INST1 INST2,
                                                             V1 V2 V3 V12 V23 V31
                                                             IL1 IL2 IL3 IFN P1 P2 P3
                                                             P123 Q1 Q2 Q3 Q123 S1 S2
                                                             S3 S123 PF1 PF2 PF3 PF FR
                                                             VFMEDIA VLMEDIA IMEDIA
    66-81        8 energy floats                             E1 .. E8
    82-89        4 hour counters (unsigned 32-bit: hours     H1 .. H4
                 << 16 | minutes << 8 | seconds)
    100-131      16 maximum-demand floats                    DEM1 .. DEM16
    132-187      28 maxima and minima floats                 MM1 .. MM28
    201-245      settings (no 241-242); 201 word order,      WORD_ORDER INTERVAL
                 202 demand interval, 213 clear command,     DO_MODE DO_STATE
                 205 output mode, 212 output states,
                 231-232 firmware version (32-bit)           VERSION
    336-471      34 cost, 34 CO2 floats                      COST1 .., CO2_1 ..
    496-498      date and time
    512-526      15 quality values (s16)
    528-545      THD of V1 V2 V3 IL1 IL2 IL3 (s16 / 100),    THDV1 .. THDIL3
                 then 12 more harmonic values
    546-725      FFT blocks (u16)
    2048-2050    connected modules, the meter's password     PASSWORD
    2072-2075    maximum-demand configuration
    2080-2143    tariff cost and CO2 settings (u16 / 100)

Control command
---------------
    {"cmd":"orb41qx", "reset":true, "unit":U,
                      "raw":{"address":A,"values":[r0,r1,...]},
                      "set":{"V1":230.1,"H1":6556190,...},
                      "get":["V1",...], "read":{"address":A,"count":N}}

Every key is optional; they act in this order. "raw" writes registers
A, A+1, ... as function 16 would (a half of a 32-bit value changes that
value); "set" sets values by name; "get" answers "values" {name: value};
"read" answers "registers" as function 4 would.

Default state: a running meter, about 230 V and 5 A per phase at 50 Hz,
non-zero counters, word order 0, password 1234, unit 1; relay outputs on
variables 1 and 4 with setpoints 25000 and 600 (registers 225-228), a KT11
module with port 502, addresses 192.168.1.50 / 255.255.255.0 /
192.168.1.1 (registers 239-240, 237-238, 235-236) and MAC 001A2B030405.
"""

import argparse
import asyncio
import os
import signal
import struct
import sys
import threading

import modbus_peer
from pymodbus.pdu import ModbusExceptions, ModbusRequest, ModbusResponse
from pymodbus.server.async_io import ModbusSerialServer, ModbusTcpServer
from pymodbus.framer.rtu_framer import ModbusRtuFramer
from pymodbus.framer.socket_framer import ModbusSocketFramer

FUNCTIONS = (3, 4, 6, 14, 16)
GUARD = (0x5A, 0xA5)


class MeterError(ValueError):
    """A control command the meter cannot carry out."""


def _ranges(*spans):
    cells = set()
    for low, high in spans:
        cells.update(range(low, high + 1))
    return cells


MAP = _ranges((0, 89), (100, 187), (201, 240), (243, 245), (336, 471), (496, 498), (512, 526), (528, 725),
              (2048, 2050), (2072, 2075), (2080, 2143))

INSTANT = ["INST0", "INST1", "INST2", "V1", "V2", "V3", "V12", "V23", "V31", "IL1", "IL2", "IL3", "IFN", "P1", "P2",
           "P3", "P123", "Q1", "Q2", "Q3", "Q123", "S1", "S2", "S3", "S123", "PF1", "PF2", "PF3", "PF", "FR",
           "VFMEDIA", "VLMEDIA", "IMEDIA"]


def _doubles():
    """name -> (first register, "f" float or "u" unsigned 32-bit)."""
    names = {}
    for i, name in enumerate(INSTANT):
        names[name] = (2 * i, "f")
    for prefix, first, count, kind in (("E", 66, 8, "f"), ("H", 82, 4, "u"), ("DEM", 100, 16, "f"),
                                       ("MM", 132, 28, "f"), ("COST", 336, 34, "f"), ("CO2_", 404, 34, "f")):
        for k in range(count):
            names[f"{prefix}{k + 1}"] = (first + 2 * k, kind)
    names["VERSION"] = (231, "u")
    return names


DOUBLES = _doubles()
DOUBLE_AT = {first: name for name, (first, _) in DOUBLES.items()}
THD = {name: 528 + i for i, name in enumerate(["THDV1", "THDV2", "THDV3", "THDIL1", "THDIL2", "THDIL3"])}
SETTINGS = {"WORD_ORDER": 201, "INTERVAL": 202, "DO_MODE": 205, "DO_STATE": 212, "PASSWORD": 2050}
GROUPS = {1: [f"DEM{k}" for k in range(1, 17)], 2: [f"MM{k}" for k in range(1, 29)],
          3: [f"E{k}" for k in range(1, 9)]}


def _default_state():
    values = {"V1": 230.1, "V2": 229.8, "V3": 230.4, "V12": 398.6, "V23": 398.1, "V31": 399.0, "IL1": 5.1,
              "IL2": 4.9, "IL3": 5.0, "IFN": 0.2, "P1": 1.05, "P2": 1.01, "P3": 1.04, "P123": 3.1, "Q1": 0.5,
              "Q2": 0.49, "Q3": 0.5, "Q123": 1.49, "S1": 1.17, "S2": 1.13, "S3": 1.15, "S123": 3.45, "PF1": 0.9,
              "PF2": 0.89, "PF3": 0.9, "PF": 0.9, "FR": 50.0, "VFMEDIA": 230.1, "VLMEDIA": 398.6, "IMEDIA": 5.0,
              "VERSION": 10203}
    for k in range(1, 9):
        values[f"E{k}"] = 12345.5 + k
    for k in range(1, 5):
        values[f"H{k}"] = (100 + k) << 16 | 10 << 8 | 30
    for k in range(1, 17):
        values[f"DEM{k}"] = 10.0 + k
    for k in range(1, 29):
        values[f"MM{k}"] = 200.0 + k
    for k in range(1, 35):
        values[f"COST{k}"] = 0.1 * k
        values[f"CO2_{k}"] = 0.2 * k
    values.update({"THDV1": 2.5, "THDV2": 2.4, "THDV3": 2.6, "THDIL1": 8.1, "THDIL2": 7.9, "THDIL3": 8.0})
    values.update({"INTERVAL": 15, "PASSWORD": 1234})
    return values


def _float_bits(value):
    return struct.unpack(">I", struct.pack(">f", float(value)))[0]


def _bits_float(bits):
    return struct.unpack(">f", struct.pack(">I", bits & 0xFFFFFFFF))[0]


class Orb41qxStore:
    """The ORB41QX's memory, as the Modbus peer's store: one register space
    for both tables; 32-bit values kept as values and laid out at each read
    by register 201."""

    FUNCTIONS = FUNCTIONS

    def __init__(self):
        self.reset()

    def reset(self):
        self.unit = 1
        self.regs = dict.fromkeys(MAP, 0)
        self.doubles = {name: 0 for name in DOUBLES}
        self.regs[203] = 1
        self.regs[204] = 3
        # Relay outputs on V1 and IL1 with setpoints of 250.00 and 6.00, and
        # a KT11 module at 192.168.1.50 (mask, gateway, MAC 00:1A:2B:03:04:05).
        for address, value in enumerate([1, 1, 0, 0, 4, 0, 0], start=205):
            self.regs[address] = value
        for address, value in enumerate([0, 25000, 0, 600], start=225):
            self.regs[address] = value
        self.regs[218] = 502
        for address, value in enumerate([0xC0A8, 0x0101, 0xFFFF, 0xFF00, 0xC0A8, 0x0132], start=235):
            self.regs[address] = value
        for address, value in enumerate([0x001A, 0x2B03, 0x0405], start=243):
            self.regs[address] = value
        for name, value in _default_state().items():
            self.set_quantity(name, value)

    # --- registers ----------------------------------------------------------

    def _low_first(self):
        return self.regs[201] == 1

    def _pair(self, name):
        first, kind = DOUBLES[name]
        value = self.doubles[name]
        bits = _float_bits(value) if kind == "f" else int(value) & 0xFFFFFFFF
        high, low = bits >> 16, bits & 0xFFFF
        return (low, high) if self._low_first() else (high, low)

    def _double_of(self, address):
        """The name of the 32-bit value that holds `address`, and the half."""
        if address in DOUBLE_AT:
            return DOUBLE_AT[address], 0
        if address - 1 in DOUBLE_AT:
            return DOUBLE_AT[address - 1], 1
        return None, 0

    def register(self, address):
        name, half = self._double_of(address)
        return self._pair(name)[half] if name else self.regs[address]

    def put_register(self, address, value):
        value = int(value) & 0xFFFF
        name, half = self._double_of(address)
        if name is None:
            if address == 213:
                self.clear(value)
            else:
                self.regs[address] = value
            return
        pair = list(self._pair(name))
        pair[half] = value
        high, low = (pair[1], pair[0]) if self._low_first() else (pair[0], pair[1])
        bits = high << 16 | low
        self.doubles[name] = _bits_float(bits) if DOUBLES[name][1] == "f" else bits

    def clear(self, code):
        for name in GROUPS.get(code, []):
            self.doubles[name] = 0

    # --- the Modbus side (modbus_peer's store interface) --------------------

    def has_unit(self, unit):
        return unit == self.unit

    def exists(self, unit, table, address, count):
        return count > 0 and all(a in MAP for a in range(address, address + count))

    def read(self, unit, table, address, count):
        return [self.register(a) for a in range(address, address + count)]

    def write(self, unit, table, address, values):
        for i, value in enumerate(values):
            self.put_register(address + i, value)

    def set(self, unit, table, address, values):
        if not self.exists(unit, table, address, len(values)):
            raise MeterError(f"the meter has no register among {address}..{address + len(values) - 1}")
        self.write(unit, table, address, values)

    def command14(self, guard, password, code, tail):
        """None when done, else the exception code."""
        if tuple(guard) != GUARD or tail != 0xFF or password != self.regs[2050] or code not in (2, 3):
            return ModbusExceptions.IllegalValue
        self.clear(1 if code == 2 else 2)
        return None

    # --- values by name -------------------------------------------------

    def set_quantity(self, name, value):
        if not isinstance(value, (int, float)) or isinstance(value, bool):
            raise MeterError(f"{name}: a number is needed")
        if name in DOUBLES:
            if DOUBLES[name][1] == "u":
                if not 0 <= value <= 0xFFFFFFFF or int(value) != value:
                    raise MeterError(f"{name}: an integer from 0 to 4294967295 is needed")
                value = int(value)
            self.doubles[name] = value
        elif name in THD:
            raw = round(value * 100)
            if not -32768 <= raw <= 32767:
                raise MeterError(f"{name}: out of range")
            self.regs[THD[name]] = raw & 0xFFFF
        elif name in SETTINGS:
            if not 0 <= value <= 0xFFFF or int(value) != value:
                raise MeterError(f"{name}: an integer from 0 to 65535 is needed")
            self.regs[SETTINGS[name]] = int(value)
        else:
            raise MeterError(f"unknown name {name!r}")

    def get_quantity(self, name):
        if name in DOUBLES:
            return self.doubles[name] if DOUBLES[name][1] == "f" else int(self.doubles[name])
        if name in THD:
            raw = self.regs[THD[name]]
            return (raw - 0x10000 if raw >= 0x8000 else raw) / 100.0
        if name in SETTINGS:
            return self.regs[SETTINGS[name]]
        raise MeterError(f"unknown name {name!r}")

    def command(self, cmd):
        if cmd.get("cmd") != "orb41qx":
            return None
        result = {}
        if cmd.get("reset"):
            self.reset()
        if "unit" in cmd:
            unit = cmd["unit"]
            if not isinstance(unit, int) or not 1 <= unit <= 247:
                raise MeterError('"unit" must be an integer from 1 to 247')
            self.unit = unit
        if "raw" in cmd:
            fields = cmd["raw"]
            address, values = fields.get("address"), fields.get("values")
            if not isinstance(address, int) or not isinstance(values, list) or not values:
                raise MeterError('"raw" is {"address":A,"values":[...]}')
            if any(not isinstance(v, int) or not 0 <= v <= 0xFFFF for v in values):
                raise MeterError("raw: values must be integers from 0 to 65535")
            self.set(self.unit, "hr", address, values)
        for name, value in (cmd.get("set") or {}).items():
            self.set_quantity(name, value)
        if "get" in cmd:
            result["values"] = {name: self.get_quantity(name) for name in cmd["get"]}
        if "read" in cmd:
            address, count = cmd["read"].get("address"), cmd["read"].get("count")
            if not isinstance(address, int) or not isinstance(count, int) or not self.exists(1, "ir", address, count):
                raise MeterError("read: an address range of the map is needed")
            result["registers"] = self.read(self.unit, "ir", address, count)
        return result


# --- Function 14 -----------------------------------------------------------


class CommandResponse(ModbusResponse):
    """The echo of a command request."""

    function_code = 14
    _rtu_frame_size = 10

    def __init__(self, payload=b"", **kwargs):
        super().__init__(**kwargs)
        self.payload = payload

    def encode(self):
        return self.payload

    def decode(self, data):
        self.payload = bytes(data)


class CommandRequest(ModbusRequest):
    """unit, 14, two guard bytes, password (16 bits), code, 0xFF."""

    function_code = 14
    _rtu_frame_size = 10

    def __init__(self, **kwargs):
        super().__init__(**kwargs)
        self.payload = b""
        self.address = 0
        self.count = 1
        self.values = []

    def encode(self):
        return self.payload

    def decode(self, data):
        self.payload = bytes(data[:6])
        if len(self.payload) == 6:
            self.values = [self.payload[4]]

    def execute(self, context):
        if len(self.payload) != 6:
            return self.doException(ModbusExceptions.IllegalValue)
        p = self.payload
        failure = context.store.command14(p[0:2], p[2] << 8 | p[3], p[4], p[5])
        if failure is not None:
            return self.doException(failure)
        return CommandResponse(self.payload)


REQUESTS = (CommandRequest,)
Orb41qxStore.REQUESTS = REQUESTS


# --- Several lines from one store --------------------------------------------


async def serve_links(links, baud, detached, store):
    loop = asyncio.get_running_loop()
    stop = asyncio.Event()
    for sig in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(sig, stop.set)
    context = modbus_peer.PeerServerContext(store)
    servers, tasks, ports = [], [], []
    for kind, where in links:
        if kind == "serial":
            server = ModbusSerialServer(context, framer=ModbusRtuFramer, port=where, baudrate=baud,
                                        ignore_missing_slaves=True, handler=modbus_peer.LoggedSerialHandler)
            for request in REQUESTS:
                server.decoder.register(request)
            await server.start()
            if server.transport is None:
                raise OSError(f"cannot open {where}")
        else:
            framer = ModbusRtuFramer if kind == "rtu" else ModbusSocketFramer
            server = ModbusTcpServer(context, framer=framer, address=("127.0.0.1", int(where)),
                                     ignore_missing_slaves=True, handler=modbus_peer.LoggedTcpHandler)
            for request in REQUESTS:
                server.decoder.register(request)
            task = asyncio.create_task(server.serve_forever())
            await asyncio.wait({task, server.serving}, return_when=asyncio.FIRST_COMPLETED)
            if not server.serving.done():
                task.result()
            tasks.append(task)
            ports.append(str(server.server.sockets[0].getsockname()[1]))
        servers.append(server)
    serial_servers = [server for (kind, _), server in zip(links, servers) if kind == "serial"]
    control = modbus_peer.Control(context, stop, serial_servers)
    sys.stdout.write("READY " + " ".join(ports or ["0"]) + "\n")
    sys.stdout.flush()
    if not detached:
        threading.Thread(target=modbus_peer._read_stdin, args=(loop, control), daemon=True).start()
    await stop.wait()
    for server in servers:
        await server.shutdown()
    for task in tasks:
        task.cancel()


def _link(text):
    kind, _, where = text.partition(":")
    if kind not in ("serial", "rtu", "mbap") or not where:
        raise argparse.ArgumentTypeError("a link is serial:DEVICE, rtu:PORT or mbap:PORT")
    if kind != "serial" and not where.isdigit():
        raise argparse.ArgumentTypeError(f"{text}: the port must be a number")
    return kind, where


def main_links():
    parser = argparse.ArgumentParser(description="Simulated ORB41QX meter on several lines.")
    parser.add_argument("--link", type=_link, action="append", required=True)
    parser.add_argument("--baud", type=int, default=9600)
    parser.add_argument("--detached", action="store_true")
    args = parser.parse_args()
    try:
        asyncio.run(serve_links(args.link, args.baud, args.detached, Orb41qxStore()))
    except Exception as exc:  # noqa: BLE001 (report why the server could not start)
        print(f"orb41qx_meter: {exc}", file=sys.stderr)
        sys.stdout.flush()
        os._exit(1)
    sys.stdout.flush()
    os._exit(0)


if __name__ == "__main__":
    if any(a == "--link" or a.startswith("--link=") for a in sys.argv[1:]):
        main_links()
    else:
        modbus_peer.main(Orb41qxStore, "Simulated ORB41QX meter.")
