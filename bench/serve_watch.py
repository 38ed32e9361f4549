#!/usr/bin/python3
"""The two clocks of bench/serve-rows.sh, apart from the service under test.

  serve_watch.py watch PORT OUT   subscribe to tk47m/# on the loopback broker
                                  (MQTT 3.1.1 over a plain socket, QoS 1, so
                                  that the broker drops nothing for a slow
                                  reader) and write "receive_ns topic seq"
                                  per reading
  serve_watch.py stamp OUT FIRST FIFO..
                                  read simulators' --verbose logs from the
                                  FIFOs and write "receive_ns index line" per
                                  line logged, the FIFOs numbered from FIRST
  serve_watch.py report DIR       the figures of a run from those files

Both writers flush as they go and stop on SIGTERM.
"""

import json
import os
import re
import selectors
import signal
import socket
import statistics
import struct
import sys
import time


def stop(_signal, _frame):
    raise SystemExit(0)


def remaining_length(value):
    out = bytearray()
    while True:
        byte = value % 128
        value //= 128
        out.append(byte | (0x80 if value else 0))
        if not value:
            return bytes(out)


def text(value):
    raw = value.encode()
    return struct.pack(">H", len(raw)) + raw


def connect(port):
    for _ in range(400):
        try:
            return socket.create_connection(("127.0.0.1", port))
        except OSError:
            time.sleep(0.025)
    raise SystemExit("serve_watch: no broker on port %d" % port)


def watch(port, out_path):
    sock = connect(port)
    body = text("MQTT") + bytes([4, 0x02]) + struct.pack(">H", 60) + text("serve-bench-%d" % os.getpid())
    sock.sendall(bytes([0x10]) + remaining_length(len(body)) + body)
    body = struct.pack(">H", 1) + text("tk47m/#") + bytes([1])
    sock.sendall(bytes([0x82]) + remaining_length(len(body)) + body)
    seq = re.compile(rb'"seq":(\d+)')
    buffer = bytearray()
    last_ping = time.monotonic()
    with open(out_path, "w", buffering=1 << 16) as out:
        while True:
            chunk = sock.recv(1 << 16)
            now = time.time_ns()
            if not chunk:
                return
            buffer += chunk
            acks = bytearray()
            while len(buffer) >= 2:
                length, shift, at = 0, 0, 1
                while at < len(buffer):
                    length |= (buffer[at] & 0x7F) << shift
                    shift += 7
                    at += 1
                    if not buffer[at - 1] & 0x80:
                        break
                else:
                    break
                if len(buffer) < at + length:
                    break
                kind, packet = buffer[0], bytes(buffer[at:at + length])
                del buffer[:at + length]
                if kind >> 4 != 3:
                    continue
                topic_length = struct.unpack(">H", packet[:2])[0]
                topic = packet[2:2 + topic_length].decode()
                start = 2 + topic_length
                if (kind >> 1) & 3:
                    acks += bytes([0x40, 2]) + packet[start:start + 2]
                    start += 2
                found = seq.search(packet, start)
                if found and topic.count("/") == 2:
                    out.write("%d %s %s\n" % (now, topic, found.group(1).decode()))
            if acks:
                sock.sendall(acks)
            if time.monotonic() - last_ping > 20:
                sock.sendall(bytes([0xC0, 0]))
                last_ping = time.monotonic()
            out.flush()


def stamp(out_path, first, fifos):
    selector = selectors.DefaultSelector()
    files = []
    for index, path in enumerate(fifos, first):
        handle = open(path, "rb", buffering=0)
        os.set_blocking(handle.fileno(), False)
        selector.register(handle, selectors.EVENT_READ, (index, bytearray()))
        files.append(handle)
    with open(out_path, "w", buffering=1 << 16) as out:
        while files:
            for key, _ in selector.select():
                now = time.time_ns()
                index, pending = key.data
                chunk = key.fileobj.read(1 << 16)
                if not chunk:
                    selector.unregister(key.fileobj)
                    files.remove(key.fileobj)
                    continue
                pending += chunk
                *lines, rest = pending.split(b"\n")
                pending[:] = rest
                for line in lines:
                    out.write("%d %d %s\n" % (now, index, line.decode(errors="replace")))
            out.flush()


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, max(0, int(share * len(ordered) + 0.999999) - 1))]


def report(folder):
    """Cycles from the simulators' logs, latency and loss from the watcher."""
    meta = json.load(open(os.path.join(folder, "run.json")))
    figures = {}
    # tx of a module temperature and ID reply: "tx SS 03 04 ...".
    replies = {}  # (line index, station) -> [time of each such reply]
    cycles = {}
    firsts = {}
    lasts = {}
    # Per line: the last rx and tx, and this cycle's sums of the master's
    # share (a reply to the next request) and the simulator's (a request to
    # its reply).
    last_rx = {}
    last_tx = {}
    shares = {}
    cycle_shares = {}
    stamp_files = sorted(f for f in os.listdir(folder) if f.startswith("stamps"))
    if stamp_files:
        # Each file is one simulator's, in its order: the state above is kept
        # per line, so the files may be read one after the other.
        for row in (row for name in stamp_files for row in open(os.path.join(folder, name))):
            parts = row.split()
            if len(parts) < 4 or parts[2] != "tk47m-sim:":
                continue
            t, index, what = int(parts[0]), int(parts[1]), parts[3]
            if what == "rx" and len(parts) >= 7:
                station = int(parts[4], 16)
                register = int(parts[6] + parts[7], 16) if len(parts) >= 8 else -1
                if station == 1 and register == 0x28:
                    if index in firsts and index in lasts:
                        cycles.setdefault(index, []).append(lasts[index] - firsts[index])
                        cycle_shares.setdefault(index, []).append(shares.get(index, (0, 0)))
                    firsts[index] = t
                    lasts.pop(index, None)
                    shares[index] = (0, 0)
                elif index in last_tx and index in shares:
                    master, sim = shares[index]
                    shares[index] = (master + t - last_tx[index], sim)
                last_rx[index] = t
            elif what == "tx":
                if index in last_rx and index in shares:
                    master, sim = shares[index]
                    shares[index] = (master, sim + t - last_rx[index])
                last_tx[index] = t
                if len(parts) >= 7 and parts[5] == "03" and parts[6] == "04":
                    station = int(parts[4], 16)
                    replies.setdefault((index, station), []).append(t)
                    lasts[index] = t
        all_cycles = [c for per_line in cycles.values() for c in per_line[1:]]
        if all_cycles:
            figures["cycle_median_ms"] = statistics.median(all_cycles) / 1e6
            figures["cycle_p95_ms"] = percentile(all_cycles, 0.95) / 1e6
            figures["cycle_lines"] = len(cycles)
            figures["cycle_per_line_median_ms"] = sorted(round(statistics.median(c[1:]) / 1e6, 1) for c in cycles.values() if len(c) > 1)
            # The time between a reply and the next request is the master's
            # (the service and the line); from a request to its reply, the
            # simulator's turnaround, as the stamps of its log have them.
            masters = [m for per_line in cycle_shares.values() for m, _ in per_line[1:]]
            sims = [n for per_line in cycle_shares.values() for _, n in per_line[1:]]
            if masters:
                figures["cycle_master_median_ms"] = statistics.median(masters) / 1e6
                figures["cycle_sim_median_ms"] = statistics.median(sims) / 1e6
    latencies = []
    seqs = {}
    received = 0
    lines = meta["lines"]
    for watched in sorted(f for f in os.listdir(folder) if f.startswith("watched")):
        # The first watcher's readings went as they came; later ones include
        # what waited for the broker.
        steady = watched == "watched1.txt"
        for row in open(os.path.join(folder, watched)):
            parts = row.split()
            if len(parts) != 3:
                continue
            received += 1
            t, topic, seq = int(parts[0]), parts[1], int(parts[2])
            _, line, station = topic.split("/")
            seqs.setdefault(topic, []).append(seq)
            times = replies.get((lines.index(line), int(station)))
            if steady and times:
                # The latest reply before the message came: its reading's.
                lo, hi = 0, len(times)
                while lo < hi:
                    mid = (lo + hi) // 2
                    if times[mid] <= t:
                        lo = mid + 1
                    else:
                        hi = mid
                if lo > 0 and t - times[lo - 1] < 500_000_000:
                    latencies.append(t - times[lo - 1])
    if latencies:
        figures["latency_median_ms"] = statistics.median(latencies) / 1e6
        figures["latency_p95_ms"] = percentile(latencies, 0.95) / 1e6
        figures["latency_samples"] = len(latencies)
    if seqs:
        lost = duplicates = 0
        for numbers in seqs.values():
            seen = set()
            for n in numbers:
                if n in seen:
                    duplicates += 1
                seen.add(n)
            lost += max(seen) - min(seen) + 1 - len(seen)
        figures["received"] = received
        figures["units"] = len(seqs)
        figures["lost"] = lost
        figures["duplicates"] = duplicates
    json.dump(figures, sys.stdout)
    print()


def main():
    signal.signal(signal.SIGTERM, stop)
    mode = sys.argv[1]
    if mode == "watch":
        watch(int(sys.argv[2]), sys.argv[3])
    elif mode == "stamp":
        stamp(sys.argv[2], int(sys.argv[3]), sys.argv[4:])
    elif mode == "report":
        report(sys.argv[2])


if __name__ == "__main__":
    main()
