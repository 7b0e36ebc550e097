#!/usr/bin/env python3
"""Attacks on a running brambledock-store, from loopback only, each bounded in time and
count, while a normal client from 127.0.0.1 GETs /api/games.php once a second.

    attack.py --port PORT --pid PID --log STDERR_FILE --email E --password P

Prints one row per attack: the normal client's worst latency, the server's peak resident
memory, the password guesses the server checked, and what became of the attack itself.
Run by bench/attack/run.sh, which starts the server; the addresses used are 127.0.0.1 (the
normal client), 127.0.0.2 to 127.0.0.4 and 127.0.1.1 to 127.0.1.200 (the attackers).
"""
import argparse
import asyncio
import json
import os
import time

HOST = "127.0.0.1"
CLIENT_TIMEOUT = 5.0  # a normal GET slower than this counts as this


def spread(count):
    return [f"127.0.1.{i}" for i in range(1, count + 1)]


class Server:
    def __init__(self, port, pid, log):
        self.port, self.pid, self.log = port, pid, log
        self.peak_kib = 0

    def rss_kib(self):
        try:
            with open(f"/proc/{self.pid}/status") as status:
                for line in status:
                    if line.startswith("VmRSS:"):
                        return int(line.split()[1])
        except OSError:
            pass
        return 0

    def high_water_kib(self):
        try:
            with open(f"/proc/{self.pid}/status") as status:
                for line in status:
                    if line.startswith("VmHWM:"):
                        return int(line.split()[1])
        except OSError:
            pass
        return 0

    def reset_high_water(self):
        """Linux resets VmHWM to the current RSS when "5" is written to clear_refs."""
        try:
            with open(f"/proc/{self.pid}/clear_refs", "w") as refs:
                refs.write("5")
            return True
        except OSError:
            return False

    def logs_checks(self):
        try:
            with open(self.log, errors="replace") as log:
                return any("sign-in from" in line for line in log)
        except OSError:
            return False

    def checked_guesses(self):
        """Password checks the server logged (one line each: 'sign-in from A: password checked, ...')."""
        try:
            with open(self.log, errors="replace") as log:
                return sum(1 for line in log if "password checked" in line)
        except OSError:
            return 0


async def connect(server, source, timeout=5.0):
    return await asyncio.wait_for(
        asyncio.open_connection(HOST, server.port, local_addr=(source, 0)), timeout)


async def http(server, source, request, timeout=CLIENT_TIMEOUT):
    """One request on a fresh connection; (status, body) or (None, reason)."""
    try:
        reader, writer = await connect(server, source, timeout)
    except (OSError, asyncio.TimeoutError) as error:
        return None, f"connect: {error!r}"
    try:
        writer.write(request)
        await writer.drain()
        answer = await asyncio.wait_for(reader.read(), timeout)
    except (OSError, asyncio.TimeoutError) as error:
        return None, repr(error)
    finally:
        writer.close()
    if not answer.startswith(b"HTTP/1.1 "):
        return None, "closed without an answer"
    head, _, body = answer.partition(b"\r\n\r\n")
    return int(head[9:12]), body


def post(path, payload):
    body = json.dumps(payload).encode()
    return (f"POST {path} HTTP/1.1\r\nHost: store\r\nContent-Type: text/plain\r\n"
            f"Content-Length: {len(body)}\r\nConnection: close\r\n\r\n").encode() + body


class NormalClient:
    """GET /api/games.php from 127.0.0.1 once a second; keeps every latency with its time."""

    def __init__(self, server):
        self.server, self.samples, self.failures = server, [], []

    async def run(self, stop):
        request = b"GET /api/games.php HTTP/1.1\r\nHost: store\r\nConnection: close\r\n\r\n"
        while not stop.is_set():
            started = time.monotonic()
            status, _ = await http(self.server, "127.0.0.1", request)
            took = time.monotonic() - started
            self.samples.append((started, min(took, CLIENT_TIMEOUT) if status == 200 else CLIENT_TIMEOUT))
            if status != 200:
                self.failures.append(started)
            try:
                await asyncio.wait_for(stop.wait(), max(0.0, 1.0 - took))
            except asyncio.TimeoutError:
                pass

    def worst(self, start, end):
        within = [took for at, took in self.samples if start <= at <= end]
        return max(within) if within else None, len(within)


async def sample_memory(server, stop):
    while not stop.is_set():
        server.peak_kib = max(server.peak_kib, server.rss_kib())
        await asyncio.sleep(0.02)


# ---- the attacks: each returns a short text saying what became of it -------------------

async def trickle(server, sources, count, seconds, interval=3.0):
    """`count` connections that send one byte of a request head every `interval` seconds."""
    head = b"GET /api/games.php HTTP/1.1\r\nHost: store\r\nX-Slow: " + b"a" * 4096
    refused, closed_at = 0, []

    async def one(index):
        nonlocal refused
        source = sources[index % len(sources)]
        try:
            reader, writer = await connect(server, source)
        except (OSError, asyncio.TimeoutError):
            refused += 1
            return
        opened = time.monotonic()
        try:
            for i in range(int(seconds / interval) + 1):
                writer.write(head[i:i + 1])
                await writer.drain()
                try:
                    data = await asyncio.wait_for(reader.read(1), interval)
                    if not data:  # closed by the server
                        closed_at.append(time.monotonic() - opened)
                        return
                except asyncio.TimeoutError:
                    pass
        except OSError:
            closed_at.append(time.monotonic() - opened)
        finally:
            writer.close()

    await asyncio.gather(*(one(i) for i in range(count)))
    held = count - refused - len(closed_at)
    immediately = sum(1 for t in closed_at if t < 1.0)
    later = sorted(t for t in closed_at if t >= 1.0)
    text = f"{immediately + refused} closed at once"
    if later:
        text += f", {len(later)} closed by the server after {later[0]:.1f}-{later[-1]:.1f} s"
    if held:
        text += f", {held} still open after {seconds:.0f} s"
    return text


async def idle(server, sources, count, seconds):
    """`count` connections that send nothing at all."""
    closed_at, refused = [], 0

    async def one(index):
        nonlocal refused
        try:
            reader, writer = await connect(server, sources[index % len(sources)])
        except (OSError, asyncio.TimeoutError):
            refused += 1
            return
        opened = time.monotonic()
        try:
            if not await asyncio.wait_for(reader.read(1), seconds):
                closed_at.append(time.monotonic() - opened)
        except (asyncio.TimeoutError, OSError):
            pass
        finally:
            writer.close()

    await asyncio.gather(*(one(i) for i in range(count)))
    held = count - refused - len(closed_at)
    text = f"{len(closed_at)} closed by the server"
    if closed_at:
        text += f" after {min(closed_at):.1f}-{max(closed_at):.1f} s"
    if refused:
        text += f", {refused} refused"
    if held:
        text += f", {held} still open after {seconds:.0f} s"
    return text


async def huge_heads(server, source, count, mebibytes, limit_seconds=30.0):
    """`count` requests, each with `mebibytes` MiB of header lines, sent at once."""
    line = b"X-Filler: " + b"a" * 1000 + b"\r\n"
    chunk = line * 64  # about 64 KiB
    outcomes = {}  # what the client saw -> KiB it had sent by then, one entry per request

    async def one():
        try:
            reader, writer = await connect(server, source)
        except (OSError, asyncio.TimeoutError):
            outcomes.setdefault("refused", []).append(0)
            return
        sent = 0
        outcome = None
        try:
            writer.write(b"GET /api/games.php HTTP/1.1\r\nHost: store\r\n")
            while sent < mebibytes * 1024 * 1024:
                writer.write(chunk)
                await writer.drain()
                sent += len(chunk)
            writer.write(b"\r\n")
            await writer.drain()
        except OSError:
            pass
        try:
            answer = await asyncio.wait_for(reader.read(64), 5)
            outcome = answer[9:12].decode() if answer.startswith(b"HTTP/1.1 ") else "closed"
        except (OSError, asyncio.TimeoutError):
            outcome = outcome or "closed"
        finally:
            writer.close()
        outcomes.setdefault(outcome, []).append(sent // 1024)

    try:
        await asyncio.wait_for(asyncio.gather(*(one() for _ in range(count))), limit_seconds)
    except asyncio.TimeoutError:
        outcomes.setdefault(f"unfinished after {limit_seconds:.0f} s", []).extend(
            [0] * (count - sum(len(v) for v in outcomes.values())))
    return ", ".join(f"{len(sent)} × {what} ({min(sent)}-{max(sent)} KiB sent)"
                     for what, sent in sorted(outcomes.items(), key=lambda kv: -len(kv[1])))


async def sign_in_storm(server, sources, count):
    """`count` sign-ins for addresses that have no account, all at once."""
    async def one(index):
        status, _ = await http(server, sources[index % len(sources)],
                               post("/api/auth.php?action=login",
                                    {"email": f"nobody{index}@example.org", "password": "guess-guess"}),
                               timeout=30)
        return status
    statuses = await asyncio.gather(*(one(i) for i in range(count)))
    return ", ".join(f"{statuses.count(s)} × {s}" for s in sorted(set(statuses), key=str))


async def guess_passwords(server, email, password, count):
    """`count` wrong passwords for one account at once (from 127.0.0.3), then the right one
    from 127.0.0.4: (what became of them, whether the right one was refused while blocked)."""
    async def guess(index):
        status, _ = await http(server, "127.0.0.3",
                               post("/api/auth.php?action=login", {"email": email, "password": f"wrong {index}"}),
                               timeout=30)
        return status
    statuses = await asyncio.gather(*(guess(i) for i in range(count)))
    status, body = await http(server, "127.0.0.4",
                              post("/api/auth.php?action=login", {"email": email, "password": password}), timeout=30)
    locked = False
    if status == 429:
        try:
            locked = json.loads(body).get("error", "").startswith("Trop de tentatives de connexion")
        except ValueError:
            pass
    summary = ", ".join(f"{statuses.count(s)} × {s}" for s in sorted(set(statuses), key=str))
    return f"{summary}; right password: {status}", locked, statuses.count(401)


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--pid", type=int, required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--email", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--max-failures", type=int, default=5)
    parser.add_argument("--label", default="brambledock-store")
    args = parser.parse_args()
    server = Server(args.port, args.pid, args.log)

    stop = asyncio.Event()
    client = NormalClient(server)
    background = [asyncio.create_task(client.run(stop)), asyncio.create_task(sample_memory(server, stop))]

    attacks = [
        ("200 trickle connections, one source", lambda: trickle(server, ["127.0.0.2"], 200, 15)),
        ("200 trickle connections, 200 sources", lambda: trickle(server, spread(200), 200, 15)),
        ("200 idle connections", lambda: idle(server, spread(200), 200, 10)),
        ("16 requests with 64 MiB of headers", lambda: huge_heads(server, "127.0.0.2", 16, 64)),
        ("64 sign-ins, unknown addresses", lambda: sign_in_storm(server, spread(64), 64)),
        ("30 wrong passwords, then the right one",
         lambda: guess_passwords(server, args.email, args.password, 30)),
    ]
    rows = []
    await asyncio.sleep(2)  # the normal client's latency at rest
    for name, attack in attacks:
        server.peak_kib = server.rss_kib()
        reset = server.reset_high_water()
        checked_before = server.checked_guesses()
        started = time.monotonic()
        outcome = await attack()
        await asyncio.sleep(1.5)  # one more normal GET after the attack's end
        ended = time.monotonic()
        locked = None
        checked = server.checked_guesses() - checked_before
        if isinstance(outcome, tuple):
            outcome, locked, wrong = outcome
            if not server.logs_checks():
                checked = f">={wrong}"  # a server that does not log its checks: each 401 was one
        peak = max(server.peak_kib, server.high_water_kib() if reset else 0)
        worst, samples = client.worst(started, ended)
        rows.append((name, worst, samples, peak, checked, locked, outcome, ended - started))
        await asyncio.sleep(1)
    stop.set()
    await asyncio.gather(*background)

    print(f"{args.label}: attacks from loopback; normal client GET /api/games.php from 127.0.0.1 once a second")
    print(f"{'attack':40} {'worst GET':>10} {'peak RSS':>10} {'checked':>8} {'locked':>7}  what became of the attack")
    for name, worst, samples, peak, checked, locked, outcome, took in rows:
        worst_text = "-" if worst is None else (f">{CLIENT_TIMEOUT:.0f} s" if worst >= CLIENT_TIMEOUT else f"{worst:.3f} s")
        checked_text = str(checked) if "password" in name or "sign-in" in name else "-"
        locked_text = "-" if locked is None else ("yes" if locked else "no")
        print(f"{name:40} {worst_text:>10} {peak / 1024:>7.0f} MiB {checked_text:>8} {locked_text:>7}  "
              f"{outcome} ({samples} GETs over {took:.0f} s)")
    worst_all = max((w for _, w, *_ in rows if w is not None), default=0)
    peak_all = max(r[3] for r in rows)
    guess_row = rows[-1]
    print()
    print(f"worst normal GET {worst_all:.3f} s (must be < 1 s): {'ok' if worst_all < 1 else 'FAILS'}")
    print(f"peak RSS {peak_all / 1024:.0f} MiB (must be < 256 MiB): {'ok' if peak_all < 256 * 1024 else 'FAILS'}")
    checked = guess_row[4]
    within = isinstance(checked, int) and checked <= args.max_failures
    print(f"password guesses checked for the account {checked} (at most {args.max_failures}): "
          f"{'ok' if within else 'FAILS'}")
    print(f"right password refused while locked: {'yes' if guess_row[5] else 'no'} (must be yes)")


if __name__ == "__main__":
    asyncio.run(main())
