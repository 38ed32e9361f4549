#!/usr/bin/python3
"""tk47m against a Modbus responder that nobody on the project wrote.

pymodbus serves one end of a socat pty pair and tk47m opens the other, so
every frame our tool builds is framed, decoded and answered by a third
party's code. The cases: each read decodes what the registers hold; a write
puts the expected frame on the line; a silent responder ends in exit 2 after
the retries; a request for a register pymodbus does not have ends in exit 3;
a port that does not exist ends in exit 5; and detection finds a simulated
unit at 19200 behind two silent lines. The same reads, a write, an exception
and a silent server again through pymodbus's Modbus TCP server, with
--port tcp://127.0.0.1:PORT.

    responder_test.py TK47M TK47M_SIM

Exits 0 when every case passed, 1 otherwise, 77 (skipped) when socat or
pymodbus are missing. Speed is not judged here, beyond the bound the tool
promises for giving up on a silent line: scripts/bench.sh times it.
"""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
RESPONDER = HERE / "pymodbus_responder.py"
PYTHON = "/usr/bin/python3"

# Generous: they only matter when something is already wrong.
START_BOUND = 10.0
TOOL_BOUND = 30.0
LOG_BOUND = 5.0

SKIP = 77


def skip_unless_available():
    missing = []
    if shutil.which("socat") is None:
        missing.append("socat")
    probe = subprocess.run([PYTHON, "-c", "import pymodbus.server.async_io"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    if probe.returncode != 0:
        missing.append("pymodbus (python3-pymodbus, python3-serial-asyncio)")
    if missing:
        print("skipped: missing " + ", ".join(missing) + " (scripts/install-deps.sh)")
        sys.exit(SKIP)


def wait_for(condition, bound, what):
    end = time.monotonic() + bound
    while time.monotonic() < end:
        if condition():
            return
        time.sleep(0.01)
    raise AssertionError(f"timed out waiting for {what}")


class Children:
    """Every child started by a case, ended by pid when the case is over."""

    def __init__(self):
        self.processes = []
        self.files = []

    def start(self, args, **kwargs):
        process = subprocess.Popen(args, **kwargs)
        self.processes.append(process)
        return process

    def stop_all(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        self.processes.clear()
        for handle in self.files:
            handle.close()
        self.files.clear()


class PtyPair:
    """socat joining two ptys: what is written to one comes out of the other,
    whatever line settings either end has."""

    def __init__(self, children, folder, name):
        self.near = folder / f"{name}-near"
        self.far = folder / f"{name}-far"
        self.log = folder / f"{name}-socat.log"
        with open(self.log, "wb") as log:
            children.start(["socat", "-d", "-d",
                            f"pty,raw,echo=0,link={self.near}",
                            f"pty,raw,echo=0,link={self.far}"],
                           stdout=subprocess.DEVNULL, stderr=log)
        # socat says so once both ends exist and it copies between them.
        wait_for(lambda: "starting data transfer loop" in self.log.read_text(errors="replace"),
                 START_BOUND, "socat's pty pair")


class Responder:
    """The pymodbus responder on the far end of a pair; its stdout lines
    tell what arrived and what went out."""

    def __init__(self, children, pair, *flags):
        self.start(children, pair.far.with_name(pair.far.name + "-responder.log"), ["--port", str(pair.far), *flags])

    def start(self, children, out, args):
        self.out = out
        handle = open(self.out, "wb")  # pylint: disable=consider-using-with
        children.files.append(handle)
        self.process = children.start([PYTHON, str(RESPONDER), *args], stdout=handle, stderr=subprocess.STDOUT)
        wait_for(lambda: self.lines("ready"), START_BOUND, "the responder to start")

    def lines(self, kind=None):
        text = self.out.read_text(errors="replace").splitlines()
        if kind is None:
            return text
        return [line[len(kind) + 1:] for line in text if line.startswith(kind + " ")]


class TcpResponder(Responder):
    """The responder as pymodbus's Modbus TCP server on a loopback port; its
    rx and tx lines are whole ADUs."""

    def __init__(self, children, folder, *flags):  # pylint: disable=super-init-not-called
        self.start(children, folder / "tcp-responder.log", ["--tcp", "0", *flags])
        self.address = self.lines("ready")[0]

    def transactions(self):
        """The transaction identifier of each request taken, in order."""
        return [adu[:5] for adu in self.lines("rx")]


class Simulator:
    def __init__(self, children, sim, config_home, *flags):
        self.process = children.start([sim, *flags], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                      env=dict(os.environ, XDG_CONFIG_HOME=str(config_home)))
        # The slave's path on the first stdout line is its ready signal.
        self.path = self.process.stdout.readline().decode().strip()
        assert self.path, "the simulator did not start"


def run_tool(tool, args, env=None):
    started = time.monotonic()
    done = subprocess.run([tool, *args], capture_output=True, timeout=TOOL_BOUND, env=env, check=False)
    return done.returncode, done.stdout.decode(errors="replace"), done.stderr.decode(errors="replace"), \
        time.monotonic() - started


def json_of(stdout):
    """tk47m's --json output: one object, or one object a line, merged."""
    merged = {}
    for line in stdout.splitlines():
        if line.strip():
            merged.update(json.loads(line))
    return merged


# --- what the registers mean -------------------------------------------------

def raw_table():
    sys.path.insert(0, str(HERE))
    import pymodbus_responder  # noqa: E402  (the table the responder serves)
    values = pymodbus_responder.register_values()
    first = pymodbus_responder.FIRST
    return lambda address, count=1: values[address - first:address - first + count]


REG = raw_table()


def signed(word):
    return word - 0x10000 if word & 0x8000 else word


def channels(address, scale, error_is_null):
    out = []
    for word in REG(address, 8):
        value = signed(word)
        out.append(None if error_is_null and value == -2048 else value / scale)
    return out


def resistances32():
    """Upper word first; from 0x80000000 up a value is out of the unit's
    range (its readings are signed 32-bit), shown as null like an error."""
    words = REG(0x0320, 16)
    values = [(hi << 16) | lo for hi, lo in zip(words[0::2], words[1::2])]
    return [None if value >= 0x80000000 else value for value in values]


BAUDS = [None, None, 1200, 2400, 4800, 9600, 19200, 38400, 43000, 56000, 57600, 115200]
PARITIES = ["none", "odd", "even"]
STOPS = [1, 1.5, 2]

# Every WHAT of `tk47m read`, its JSON key and the value decoded by hand
# from the raw words the responder holds.
READS = [
    ("temperatures", "temperatures", channels(0x0028, 10, True)),
    ("fine-temperatures", "fine_temperatures", channels(0x003C, 100, True)),
    ("offsets", "offsets", [signed(w) / 100 for w in REG(0x01F4, 8)]),
    ("bvalues", "bvalues", REG(0x0258, 8)),
    ("station", "station", REG(0x0001)[0]),
    ("baud", "baud", BAUDS[REG(0x0003)[0]]),
    ("parity", "parity", PARITIES[REG(0x0009)[0]]),
    ("stopbits", "stopbits", STOPS[REG(0x0008)[0]]),
    ("module-temperature", "module_temperature", signed(REG(0x0020)[0]) / 10),
    ("hardware-id", "hardware_id", REG(0x0021)[0]),
    ("resistances", "resistances", REG(0x0050, 8)),
    ("resistances32", "resistances32", resistances32()),
]


def same(got, want):
    if isinstance(want, list):
        return isinstance(got, list) and len(got) == len(want) and all(same(g, w) for g, w in zip(got, want))
    if want is None or isinstance(want, str):
        return got == want
    return isinstance(got, (int, float)) and not isinstance(got, bool) and abs(got - want) < 1e-9


def line_args(pair):
    return ["--port", str(pair.near), "--baud", "9600", "--station", "1"]


# --- the cases ----------------------------------------------------------------

def case_reads_decode_the_registers(tool, _sim, children, folder):
    pair = PtyPair(children, folder, "line")
    Responder(children, pair)
    whats = ["temperatures", "offsets", "bvalues", "station", "hardware-id"]
    rc, out, err, _ = run_tool(tool, [*line_args(pair), "--json", "read", *whats])
    assert rc == 0, f"exit {rc}: {err}"
    got = json_of(out)
    wanted = {key: want for what, key, want in READS if what in whats}
    assert set(got) == set(wanted), f"keys {sorted(got)}, expected {sorted(wanted)}"
    for key, want in wanted.items():
        assert same(got[key], want), f"{key}: {got[key]!r}, registers hold {want!r}"

    # Each WHAT alone, so that every decoding is checked against the table.
    for what, key, want in READS:
        rc, out, err, _ = run_tool(tool, [*line_args(pair), "--json", "read", what])
        assert rc == 0, f"read {what}: exit {rc}: {err}"
        got = json_of(out)
        assert key in got, f"read {what}: no key {key} in {out!r}"
        assert same(got[key], want), f"read {what}: {got[key]!r}, registers hold {want!r}"


def case_write_puts_its_frame_on_the_line(tool, _sim, children, folder):
    pair = PtyPair(children, folder, "line")
    responder = Responder(children, pair)
    rc, _, err, _ = run_tool(tool, [*line_args(pair), "write", "offset", "1=1.5"])
    assert rc == 0, f"exit {rc}: {err}"
    frames = responder.lines("rx")
    # 01 06 01 F4 00 96 and its CRC, as pymodbus took it off the line.
    assert "01 06 01 F4 00 96 49 AA" in frames, f"frames on the line: {frames}"
    assert responder.lines("write") == ["0x01F4 150"], f"writes: {responder.lines('write')}"
    # The read-back that verifies it: a read of the offsets after the write.
    after = frames[frames.index("01 06 01 F4 00 96 49 AA") + 1:]
    assert any(frame.startswith("01 03 01 F4") for frame in after), f"no read-back among {after}"


SILENT_CASES = [  # extra flags, time-out s, retries
    ([], 0.5, 1),
    (["--timeout", "200", "--retries", "0"], 0.2, 0),
    (["--timeout", "300", "--retries", "2"], 0.3, 2),
]


# After an unanswered request, each retry first reads temperatures in a count
# whose answer no unanswered request can have (3, then 5, then 6 registers),
# as a unit that answers late would otherwise answer the retry with the
# answer to the attempt before.
STEP_READS = ["01 03 00 28 00 03 85 C3", "01 03 00 28 00 05 05 C1", "01 03 00 28 00 06 45 C0"]


def case_silent_responder_exits_2_after_its_retries(tool, _sim, children, folder):
    pair = PtyPair(children, folder, "line")
    responder = Responder(children, pair, "--silent")
    for index, (flags, timeout, retries) in enumerate(SILENT_CASES):
        before = len(responder.lines("rx"))
        # Each run on a line that owes nothing: what a run before left owed
        # would make this one's first request a read of another shape.
        state = folder / f"line-state-{index}"
        rc, _, err, elapsed = run_tool(tool, [*line_args(pair), *flags, "read", "station"],
                                       env=dict(os.environ, TK47_LINE_STATE=str(state)))
        assert rc == 2, f"{flags}: exit {rc}, expected 2: {err}"
        bound = timeout * (retries + 1) + 1
        assert elapsed <= bound, f"{flags}: took {elapsed:.2f} s, bound {bound:.1f} s"
        wait_for(lambda: len(responder.lines("rx")) - before >= retries + 1, LOG_BOUND, "the requests")
        sent = responder.lines("rx")[before:]
        assert sent == ["01 03 00 01 00 01 D5 CA"] + STEP_READS[:retries], f"{flags}: requests {sent}"


def case_exception_reply_exits_3(tool, _sim, children, folder):
    pair = PtyPair(children, folder, "line")
    # Registers end below the B values: pymodbus answers exception 02.
    responder = Responder(children, pair, "--last", "0x0257")
    rc, _, err, _ = run_tool(tool, [*line_args(pair), "read", "bvalues"])
    assert rc == 3, f"exit {rc}, expected 3: {err}"
    assert any(tx.startswith("01 83 02") for tx in responder.lines("tx")), responder.lines("tx")


def case_port_that_cannot_open_exits_5(tool, _sim, _children, folder):
    rc, _, err, _ = run_tool(tool, ["--port", str(folder / "no-such-device"), "read", "station"])
    assert rc == 5, f"exit {rc}, expected 5: {err}"


def case_detect_finds_the_unit_behind_silent_lines(tool, sim, children, folder):
    home = folder / "config"
    ports = home / "tk47m-console" / "ports"
    ports.mkdir(parents=True)
    # COM1 and COM2: lines that open but where nothing answers.
    for n in (1, 2):
        pair = PtyPair(children, folder, f"silent{n}")
        (ports / f"com{n}").symlink_to(pair.near)
    unit = Simulator(children, sim, home, "--port", "3", "--baud", "19200")
    rc, out, err, elapsed = run_tool(tool, ["--json", "detect", "--ports", "1-3"],
                                     env=dict(os.environ, XDG_CONFIG_HOME=str(home)))
    assert rc == 0, f"exit {rc}: {err}"
    found = [json.loads(line) for line in out.splitlines() if line.strip()]
    assert len(found) == 1, f"found {found}"
    want = {"port": "COM3", "path": unit.path, "baud": 19200, "parity": "none", "stopbits": 1,
            "station": 1, "hardware_id": 4711}  # the simulator's default ID
    assert found[0] == want, f"found {found[0]}, expected {want}"
    print(f"    detect --ports 1-3 took {elapsed:.2f} s (figure only; the bench times it)")


def case_reads_over_modbus_tcp_decode_the_registers(tool, _sim, children, folder):
    server = TcpResponder(children, folder)
    for what, key, want in READS:
        rc, out, err, _ = run_tool(tool, ["--port", server.address, "--json", "read", what])
        assert rc == 0, f"read {what}: exit {rc}: {err}"
        got = json_of(out)
        assert key in got, f"read {what}: no key {key} in {out!r}"
        assert same(got[key], want), f"read {what}: {got[key]!r}, registers hold {want!r}"


def case_write_over_modbus_tcp_sends_its_adu(tool, _sim, children, folder):
    server = TcpResponder(children, folder)
    rc, _, err, _ = run_tool(tool, ["--port", server.address, "write", "offset", "1=1.5"])
    assert rc == 0, f"exit {rc}: {err}"
    # After the transaction: protocol 0, length 6 (unit and PDU), unit 1,
    # then 06 01 F4 00 96 with no CRC.
    adus = server.lines("rx")
    assert any(adu[6:] == "00 00 00 06 01 06 01 F4 00 96" for adu in adus), f"ADUs taken: {adus}"
    assert server.lines("write") == ["0x01F4 150"], f"writes: {server.lines('write')}"
    tids = server.transactions()
    assert len(set(tids)) == len(tids), f"a transaction identifier used twice: {tids}"


def case_exception_over_modbus_tcp_exits_3(tool, _sim, children, folder):
    server = TcpResponder(children, folder, "--last", "0x0257")
    rc, _, err, _ = run_tool(tool, ["--port", server.address, "read", "bvalues"])
    assert rc == 3, f"exit {rc}, expected 3: {err}"
    assert any(tx[6:] == "00 00 00 03 01 83 02" for tx in server.lines("tx")), server.lines("tx")


def case_silent_server_over_modbus_tcp_exits_2_retrying_under_new_transactions(tool, _sim, children, folder):
    server = TcpResponder(children, folder, "--silent")
    rc, _, err, _ = run_tool(tool, ["--port", server.address, "--timeout", "200", "--retries", "1", "read", "station"])
    assert rc == 2, f"exit {rc}, expected 2: {err}"
    wait_for(lambda: len(server.lines("rx")) >= 2, LOG_BOUND, "the requests")
    adus = server.lines("rx")
    assert [adu[6:] for adu in adus] == ["00 00 00 06 01 03 00 01 00 01"] * 2, f"requests {adus}"
    assert len(set(server.transactions())) == 2, f"the retry reused its transaction: {adus}"


CASES = [
    case_reads_decode_the_registers,
    case_write_puts_its_frame_on_the_line,
    case_silent_responder_exits_2_after_its_retries,
    case_exception_reply_exits_3,
    case_port_that_cannot_open_exits_5,
    case_detect_finds_the_unit_behind_silent_lines,
    case_reads_over_modbus_tcp_decode_the_registers,
    case_write_over_modbus_tcp_sends_its_adu,
    case_exception_over_modbus_tcp_exits_3,
    case_silent_server_over_modbus_tcp_exits_2_retrying_under_new_transactions,
]


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 1
    skip_unless_available()
    tool, sim = sys.argv[1], sys.argv[2]
    # A SIGTERM from ctest's time-out still ends every child.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    passed = failed = 0
    for case in CASES:
        children = Children()
        folder = Path(tempfile.mkdtemp(prefix="tk47-responder."))
        try:
            case(tool, sim, children, folder)
            passed += 1
            print(f"PASS {case.__name__}")
        except Exception as error:  # pylint: disable=broad-except
            failed += 1
            print(f"FAIL {case.__name__}: {error}")
            for log in sorted(folder.glob("*.log")):
                print(f"    --- {log.name}\n" + "".join(f"    {line}\n" for line in log.read_text(errors="replace").splitlines()[-20:]))
        finally:
            children.stop_all()
            shutil.rmtree(folder, ignore_errors=True)
    print(f"{passed} passed, {failed} failed")
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
