#!/usr/bin/python3
"""A Modbus RTU responder built on pymodbus, for tests and benchmarks.

Nobody on the project wrote its Modbus handling: pymodbus frames, decodes and
answers the requests, so a misreading of Modbus shared by our tool and our
own simulator shows up here. It serves one end of a pty pair that socat
joins to the other (the tool opens that one), with holding registers
0x0001 to 0x032F set from REGISTERS below.

    /usr/bin/python3 pymodbus_responder.py --port PATH [--station S] [--silent]
                                           [--baud RATE] [--broadcast] [--last ADDR]
    /usr/bin/python3 pymodbus_responder.py --tcp PORT [--station S] [--silent] [--last ADDR]

With --tcp it is a Modbus TCP server on 127.0.0.1:PORT instead (PORT 0 lets
the system pick), and the frames logged are the ADUs, MBAP header and all.

stdout, one line each, flushed:
    ready PATH           the port is open and served (the ready signal);
                         with --tcp, PATH is tcp://127.0.0.1:PORT
    rx HEX               a whole request frame with a good CRC, as it arrived
    tx HEX               the reply sent
    silent HEX           the reply that --silent kept back
    write ADDR VALUE     a holding register written (ADDR 0x hex, VALUE 0..65535)
    ignored HEX          a frame for another station, dropped by pymodbus

What pymodbus does with station 0: it is not in the list of stations served,
so its RTU framer drops the frame without an answer ("ignored"), as it does
for any other station. With --broadcast (pymodbus's broadcast_enable) a
station-0 request is carried out on every station, writes included, and never
answered; pymodbus's framer then takes frames for every station, and those
for a station it does not serve go unanswered too (ignore_missing_slaves).
"""

import argparse
import asyncio
import logging
import signal
import sys

from pymodbus.datastore import (
    ModbusSequentialDataBlock,
    ModbusServerContext,
    ModbusSlaveContext,
)
from pymodbus.framer.rtu_framer import ModbusRtuFramer
from pymodbus.framer.socket_framer import ModbusSocketFramer
from pymodbus.server.async_io import (
    ModbusConnectedRequestHandler,
    ModbusSerialServer,
    ModbusSingleRequestHandler,
    ModbusTcpServer,
)

FIRST = 0x0001
LAST = 0x032F


def u16(value):
    """Two's complement of a signed 16-bit value, as the register holds it."""
    return value & 0xFFFF


def words32(values):
    """32-bit values as register pairs, upper word first."""
    out = []
    for value in values:
        out += [(value >> 16) & 0xFFFF, value & 0xFFFF]
    return out


# The unit's registers, as raw 16-bit words. Signed blocks hold negative
# values, the error value -2048 and both ends of the range; the hardware ID
# and B values sit above 32767 so a signed reading of them would show.
TABLE = {
    0x0001: [1],                         # station
    0x0003: [5],                         # baud code: 9600
    0x0008: [0],                         # stop code: 1
    0x0009: [0],                         # parity code: none
    0x0020: [u16(-123)],                 # module temperature, 0.1 degC
    0x0021: [48879],                     # hardware ID (0xBEEF)
    0x0028: [u16(v) for v in (253, -5, -2048, 0, 1000, -400, 32767, -2047)],
    0x003C: [u16(v) for v in (2530, -50, -2048, 1, -1, 12345, -32768, 0)],
    0x0050: [10000, 65535, 0, 1, 12345, 30000, 40000, 100],
    0x01F4: [u16(v) for v in (-275, 150, 5, -1, 0, 32767, -32768, -2047)],
    0x0258: [3950, 3435, 0, 65535, 32768, 4100, 1, 3380],
    0x0320: words32([10000, 100000, 65536, 2147483647, 2147483648, 0, 1, 4294967295]),
}


def register_values(last=LAST):
    """Every register from FIRST to last; those not in TABLE read 0."""
    values = [0] * (LAST - FIRST + 1)
    for start, block in TABLE.items():
        for i, word in enumerate(block):
            values[start - FIRST + i] = word
    return values[: last - FIRST + 1]


def say(text):
    print(text, flush=True)


class LoggedBlock(ModbusSequentialDataBlock):
    """Holding registers that report every write on stdout."""

    def setValues(self, address, values):
        if not isinstance(values, list):
            values = [values]
        for i, value in enumerate(values):
            say(f"write 0x{address + i:04X} {value}")
        super().setValues(address, values)


class LoggedFramer(ModbusRtuFramer):
    """pymodbus's RTU framer, reporting each whole frame it takes or drops."""

    def _process(self, callback, error=False):
        say("rx " + self._buffer[: self._header["len"]].hex(" ").upper())
        super()._process(callback, error)

    def _validate_unit_id(self, units, single):
        accepted = super()._validate_unit_id(units, single)
        if not accepted:
            say("ignored " + self._buffer[: self._header["len"]].hex(" ").upper())
        return accepted


class LoggedSocketFramer(ModbusSocketFramer):
    """pymodbus's Modbus TCP framer, reporting each whole ADU it takes; the
    length field counts the bytes after the six before it."""

    def _process(self, callback, error=False):
        say("rx " + self._buffer[: 6 + self._header["len"]].hex(" ").upper())
        super()._process(callback, error)


def handler_class(silent, base=ModbusSingleRequestHandler):
    class Handler(base):
        def _send_(self, data):
            if silent:
                say("silent " + data.hex(" ").upper())
                return
            say("tx " + data.hex(" ").upper())
            super()._send_(data)

    return Handler


def server_context(options):
    # zero_mode: the data block is addressed with the request's own
    # register numbers, not shifted by one.
    slave = ModbusSlaveContext(hr=LoggedBlock(FIRST, register_values(options.last)), zero_mode=True)
    return ModbusServerContext(slaves={options.station: slave}, single=False)


async def wait_for_a_signal():
    stop = asyncio.Event()
    loop = asyncio.get_running_loop()
    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        loop.add_signal_handler(sig, stop.set)
    await stop.wait()


async def serve_tcp(options):
    server = ModbusTcpServer(
        server_context(options),
        framer=LoggedSocketFramer,
        address=("127.0.0.1", options.tcp),
        handler=handler_class(options.silent, ModbusConnectedRequestHandler),
        ignore_missing_slaves=True,
    )
    serving = asyncio.create_task(server.serve_forever())
    await server.serving
    port = server.server.sockets[0].getsockname()[1]
    say(f"ready tcp://127.0.0.1:{port}")
    await wait_for_a_signal()
    await server.shutdown()
    serving.cancel()


async def serve(options):
    context = server_context(options)
    server = ModbusSerialServer(
        context,
        framer=LoggedFramer,
        port=options.port,
        baudrate=options.baud,
        handler=handler_class(options.silent),
        broadcast_enable=options.broadcast,
        ignore_missing_slaves=True,
    )
    await server.start()
    say(f"ready {options.port}")
    await wait_for_a_signal()
    await server.shutdown()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", help="the pty (or serial device) to serve")
    parser.add_argument("--tcp", type=int, help="serve Modbus TCP on 127.0.0.1:TCP instead (0: any free port)")
    parser.add_argument("--station", type=int, default=1, help="station served, 1 to 247 (default 1)")
    parser.add_argument("--baud", type=int, default=9600,
                        help="rate set on the served end; socat's pty pair carries bytes at any rate")
    parser.add_argument("--silent", action="store_true", help="take requests, send nothing")
    parser.add_argument("--broadcast", action="store_true", help="carry out station-0 requests, unanswered")
    parser.add_argument("--last", type=lambda text: int(text, 0), default=LAST,
                        help="last register served (default 0x032F); pymodbus answers exception 02 past it")
    parser.add_argument("--debug", action="store_true", help="pymodbus's own debug log on stderr")
    options = parser.parse_args()
    if not options.port and options.tcp is None:
        parser.error("--port or --tcp is required")
    logging.basicConfig(level=logging.DEBUG if options.debug else logging.WARNING, stream=sys.stderr)
    asyncio.run(serve_tcp(options) if options.tcp is not None else serve(options))
    return 0


if __name__ == "__main__":
    sys.exit(main())
