#!/usr/bin/python3
"""Simulated generic float-register meter: the generic Modbus peer
(modbus_peer.py) serving the meter's store.

Run with /usr/bin/python3 (python3-pymodbus), with the peer's command line:

    floatmap_meter.py --serial DEVICE [--baud N]
    floatmap_meter.py --tcp rtu|mbap [--port N]

The meter
---------
- Measured values and settings are IEEE 754 floats in two registers, in
  the word order the "swap" switch sets: high word first (false, at start)
  or low word first (true). The energy counters (32-bit) follow the same
  switch.
- Every map address is sent plus the register base, the content of
  absolute register 0: map register m is on the wire at (m + base) mod
  65536. Wire address 0 is always the base itself.
- It answers the unit address held in the low byte of map register 205 (1
  at start); a write of 205 moves it to the new address at once.
- Functions 4 (read) and 16 (write) reach the same registers; any other
  function gets exception 1, an address outside the map exception 2.

    Map registers        Content
    1, 3, 5, 7, 9, 11    settings block: voltage setting (1), current
                         setting (5), energy constant (9), and three more
    120 .. 170           phase voltages 120 122 124, line voltages 126 128
                         130, active powers 132 134 136, reactive powers 138
                         140 142, currents 144 146 148, apparent powers 150
                         152 154, power factors 156 158 160, total active,
                         reactive, apparent power 162 164 166, total power
                         factor 168, frequency 170 (powers in W, var, VA)
    200 .. 204           serial number, 10 bytes (text)
    205                  identity (low byte)
    206 .. 208           device type, 6 bytes (text)
    209                  digital-output type (low byte; 2: alarms)
    210                  digital outputs (bits 0 and 1 of the low byte)
    211, 212             protocol, speed code (low byte)
    302 .. 309           four 32-bit energy counters at 302 304 306 308
    454                  access code (what the program last wrote)
    500 .. 546           two blocks of twelve floats; voltage THD at 536 538
                         540, current THD at 542 544 546

Control command
---------------
One JSON line, answered by one line as the peer's other commands:

    {"cmd":"floatmap", "reset":true, "swap":false, "base":B,
                       "raw":{"address":A,"values":[r0,r1,...]},
                       "floats":{"120":230.5,"162":15000},
                       "counters":{"302":123456},
                       "short":N, "refuse":true,
                       "get_floats":[120,162], "get_counters":[302],
                       "read":{"address":A,"count":N}}

Every key is optional; they act in this order: reset (the state at start),
base, raw (16-bit registers at map addresses A, A+1, ...), short (every
read answers N registers fewer), refuse (every request answered with
exception 2; false ends it), swap, floats and counters (by map register, in
the word order in force), then get_floats -> "floats", get_counters ->
"counters", read -> "registers" (map addresses, before the base).

At start: base 0, identity 1, about 230 V and 5 A per phase at 50 Hz with
power factors near 0.9, a 400 V / 5 A setting, energy constant 1, serial
number "FM00012345", type "FMAP01", output type 2, protocol 0, speed code 4.
"""

from meter_store import (
    MeterError,
    RegisterMeter,
    address_key,
    check_int,
    check_number,
    check_object,
    float_registers,
    registers_float,
    registers_u32,
    text_registers,
    u32_registers,
)


def _map():
    a = set(range(1, 13))
    a |= set(range(120, 172))
    a |= set(range(200, 213))
    a |= set(range(302, 310))
    a |= {454}
    a |= set(range(500, 548))
    return frozenset(a)


FLOATS = frozenset(list(range(1, 12, 2)) + list(range(120, 171, 2)) + list(range(500, 547, 2)))
COUNTERS = frozenset((302, 304, 306, 308))


class FloatMapStore(RegisterMeter):
    NAME = "floatmap"
    REGISTERS = _map()
    UNIT_REGISTER = 205
    WITH_BASE = True

    def defaults(self):
        self.swap = False
        values = {1: 400.0, 3: 400.0, 5: 5.0, 7: 5.0, 9: 1.0, 11: 0.0, 168: 0.9, 170: 50.0}
        for n, (v, i, pf) in enumerate(((230.1, 5.2, 0.90), (229.8, 4.8, 0.92), (231.0, 5.0, 0.88))):
            s = v * i
            values.update({120 + 2 * n: v, 126 + 2 * n: v * 1.732, 132 + 2 * n: s * pf,
                           138 + 2 * n: s * (1 - pf * pf) ** 0.5, 144 + 2 * n: i, 150 + 2 * n: s,
                           156 + 2 * n: pf, 536 + 2 * n: 1.8 + n / 10, 542 + 2 * n: 3.1 + n / 10})
        values[162] = sum(values[132 + 2 * n] for n in range(3))
        values[164] = sum(values[138 + 2 * n] for n in range(3))
        values[166] = sum(values[150 + 2 * n] for n in range(3))
        for address, value in values.items():
            self.put_float(address, value)
        for k, value in enumerate((123456, 1500, 34567, 2345)):
            self.put_counter(302 + 2 * k, value)
        self.raw(200, text_registers("FM00012345", 5))
        self.raw(205, [1])
        self.raw(206, text_registers("FMAP01", 3))
        self.raw(209, [2, 0, 0, 4])

    def put_float(self, address, value):
        self.raw(address, float_registers(value, self.swap))

    def put_counter(self, address, value):
        self.raw(address, u32_registers(value, self.swap))

    def own_keys(self):
        return {"swap", "floats", "counters", "get_floats", "get_counters"}

    def own_command(self, cmd, result):
        if "swap" in cmd:
            if not isinstance(cmd["swap"], bool):
                raise MeterError('"swap" must be true or false')
            self.swap = cmd["swap"]
        for key, known, put in (("floats", FLOATS, self._put_float_field),
                                ("counters", COUNTERS, self._put_counter_field)):
            if key in cmd:
                for name, value in check_object(cmd[key], f'"{key}"', "an object of register: value").items():
                    address = address_key(name, key)
                    if address not in known:
                        raise MeterError(f"{key}: {address} is not one of the meter's {key}")
                    put(address, value)
        for key, known, get in (("get_floats", FLOATS, registers_float), ("get_counters", COUNTERS, registers_u32)):
            if key in cmd:
                addresses = cmd[key]
                if not isinstance(addresses, list):
                    raise MeterError(f'"{key}" is a list of registers')
                out = {}
                for address in addresses:
                    if check_int(address, 0, 0xFFFF, key) not in known:
                        raise MeterError(f"{key}: {address} is not one of the meter's")
                    out[str(address)] = get(self.registers(address, 2), self.swap)
                result[key[4:]] = out

    def _put_float_field(self, address, value):
        self.put_float(address, check_number(value, f"float {address}"))

    def _put_counter_field(self, address, value):
        self.put_counter(address, check_int(value, 0, 0xFFFFFFFF, f"counter {address}"))


if __name__ == "__main__":
    import modbus_peer  # noqa: E402 (the server, beside this script)

    modbus_peer.main(FloatMapStore, "Simulated generic float-register meter.")
