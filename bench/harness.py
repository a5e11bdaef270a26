"""What the per-exchange benches share: the simulated host in a child process,
the timers, the signed-order loops and the stream receive-rate comparison
against the plain `websockets` client. Each bench keeps its own signing peer
and its own subscribe message.

Client-side time is the CPU time of this process: the host runs elsewhere,
so its own time does not count. Wall time is printed beside it.
"""

import asyncio
import contextlib
import io
import json
import os
import subprocess
import sys
import threading
import time
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
TESTS = os.path.join(ROOT, "tests")
if TESTS not in sys.path:
    sys.path.insert(0, TESTS)  # the benches read the hosts' keys from sim.<exchange>_server


@contextlib.contextmanager
def host(name, *args, quiet=False):
    """Run tests/sim/<name>_server.py; yield the words of its first line
    (the REST and socket addresses), stop it on the way out."""
    proc = subprocess.Popen([sys.executable, os.path.join(TESTS, "sim", f"{name}_server.py"), *map(str, args)],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL if quiet else None, text=True,
                            cwd=TESTS)
    try:
        yield proc.stdout.readline().split()
    finally:
        proc.terminate()
        proc.wait()


def measure(fn):
    """(wall, cpu) seconds of one call."""
    w, c = time.perf_counter(), time.process_time()
    fn()
    return time.perf_counter() - w, time.process_time() - c


def best(fn, n, rounds=3):
    """Best per-call (cpu, wall) over a few rounds of n calls, after one warm-up call."""
    fn()
    best_cpu = best_wall = float("inf")
    for _ in range(rounds):
        c, w = time.process_time(), time.perf_counter()
        for _ in range(n):
            fn()
        best_cpu = min(best_cpu, (time.process_time() - c) / n)
        best_wall = min(best_wall, (time.perf_counter() - w) / n)
    return best_cpu, best_wall


def vorn_round_trips(client, method, params, ok, n, batch=100):
    """Best (cpu, wall) of vorn's signed call: per sequential
    private_request_json, then per batch of `batch` concurrent
    private_request_json_async awaitables on one loop. ok(answer) checks
    each JSON answer."""

    def one():
        _, _, data = client.private_request_json(method, params)
        assert ok(data), data

    async def many():
        res = await asyncio.gather(*(client.private_request_json_async(method, params) for _ in range(batch)))
        assert all(ok(r[2]) for r in res)

    return best(one, n), best(lambda: asyncio.run(many()), 1)


def threaded_batch(one, threads=100):
    """Best (cpu, wall) of one batch of `threads` calls of one(), each on a
    thread of a pool of that many: a blocking peer's concurrent orders."""
    with ThreadPoolExecutor(threads) as pool:
        return best(lambda: list(pool.map(lambda _: one(), range(threads))), 1)


def per_thread(make):
    """A call for threaded_batch that runs make()'s call, made once on each
    thread (a peer whose client is not shared between threads)."""
    local = threading.local()

    def one():
        if not hasattr(local, "one"):
            local.one = make()
        local.one()

    return one


def per_order(rows, n=100):
    """Rows timed per batch of n orders, as time per order."""
    return {k: (c / n, w / n) for k, (c, w) in rows.items()}


# --- one-shot comparison: measure() over the whole run, one row per side ---

def row(name, n, vorn, peer, peer_name="peer"):
    (vw, vc), (pw, pc) = vorn, peer
    print(f"{name:<34} vorn {vc / n * 1e6:8.1f} us cpu {vw / n * 1e6:8.1f} us wall | "
          f"{peer_name} {pc / n * 1e6:8.1f} us cpu {pw / n * 1e6:8.1f} us wall | "
          f"cpu ratio {vc / pc:5.3f}  wall ratio {vw / pw:5.3f}")


def signed_orders(n_sync, vorn_one, peer_one, peer_name, vorn_call, vorn_ok, open_peer, async_peer_name,
                  n_async=100, rounds=10):
    """Signed order round trips: n_sync sequential synchronous calls on each
    side after 20 warm-up calls, then `rounds` batches of n_async concurrent
    awaitables. `vorn_call()` makes one vorn awaitable, whose answers
    `vorn_ok` checks (None: unchecked); `open_peer()` is an async context
    that yields the peer's coroutine function for one order."""
    for _ in range(20):  # warm both: connections, first-use tables, any server-time offset
        vorn_one()
        peer_one()
    v = measure(lambda: [vorn_one() for _ in range(n_sync)])
    p = measure(lambda: [peer_one() for _ in range(n_sync)])
    row("signed order, sequential sync", n_sync, v, p, peer_name)

    async def vorn_async():
        for _ in range(rounds):
            answers = await asyncio.gather(*[vorn_call() for _ in range(n_async)])
            if vorn_ok is not None:
                assert all(vorn_ok(a) for a in answers)

    async def peer_async():
        async with open_peer() as one:
            await asyncio.gather(*[one() for _ in range(n_async)])  # warm
            for _ in range(rounds):
                await asyncio.gather(*[one() for _ in range(n_async)])

    asyncio.run(vorn_async())  # warm
    v = measure(lambda: asyncio.run(vorn_async()))
    p = measure(lambda: asyncio.run(peer_async()))
    row(f"signed order, {n_async} concurrent async", n_async * rounds, v, p, async_peer_name)


def aiohttp_peer(url, sign, ok, limit=100):
    """An open_peer for signed_orders: a hand-written aiohttp client posting
    to url; sign() gives (body, headers), ok(answer) checks the JSON answer."""

    @contextlib.asynccontextmanager
    async def open_peer():
        import aiohttp

        async with aiohttp.ClientSession(connector=aiohttp.TCPConnector(limit=limit)) as session:
            async def one():
                body, headers = sign()
                async with session.post(url, data=body, headers=headers) as r:
                    data = await r.json()
                    assert ok(data), data

            yield one

    return open_peer


def stream(label, n_frames, vorn_open, url, subscribe):
    """Receive rate of one flood of frames: vorn's client (vorn_open() gives it
    connected and subscribed) beside `websockets` sending `subscribe` to url.
    The first frame after subscribing is read before the count starts."""
    import websockets

    async def vorn_run():
        client = await vorn_open()
        await client.recv()  # the subscription's answer, or the first pushed event
        for _ in range(n_frames):
            await client.recv()
        await client.close()

    async def peer_run():
        async with websockets.connect(url, max_size=None, compression=None) as ws:
            await ws.send(subscribe)
            await ws.recv()
            for _ in range(n_frames):
                await ws.recv()

    v = measure(lambda: asyncio.run(vorn_run()))
    p = measure(lambda: asyncio.run(peer_run()))
    print(f"{label}, {n_frames} frames: vorn {n_frames / v[0]:9.0f} frames/s wall ({v[1]:.2f} s cpu) | "
          f"websockets {n_frames / p[0]:9.0f} frames/s wall ({p[1]:.2f} s cpu) | "
          f"rate ratio {p[0] / v[0]:5.2f}x  client cpu ratio {v[1] / p[1]:5.3f}")
    try:
        import picows  # noqa: F401
    except ImportError:
        print(f"{label}: picows is not installed (scripts/setup.sh --bench), no picows row")
        return
    p = measure(lambda: asyncio.run(picows_drain(url, subscribe, n_frames)))
    print(f"{label}, {n_frames} frames: vorn {v[1] / n_frames * 1e6:6.2f} us cpu/frame | "
          f"picows {p[1] / n_frames * 1e6:6.2f} us cpu/frame | client cpu ratio vorn/picows {v[1] / p[1]:5.3f}")


async def picows_drain(url, subscribe, n_frames):
    """The picows client reading one flood: a frame callback that takes each
    message's payload as bytes and parses nothing, after sending `subscribe`;
    the first message after it is not counted, as in stream()."""
    from picows import WSListener, WSMsgType, ws_connect

    done = asyncio.get_running_loop().create_future()

    class Listener(WSListener):
        def __init__(self):
            self.left = n_frames + 1

        def on_ws_connected(self, transport):
            transport.send(WSMsgType.TEXT, subscribe.encode())

        def on_ws_frame(self, transport, frame):
            if frame.msg_type == WSMsgType.PING:
                transport.send_pong(frame.get_payload_as_bytes())
            elif frame.msg_type in (WSMsgType.TEXT, WSMsgType.BINARY):
                frame.get_payload_as_bytes()
                self.left -= 1
                if self.left == 0 and not done.done():
                    done.set_result(None)
            elif frame.msg_type == WSMsgType.CLOSE and not done.done():
                done.set_exception(RuntimeError(f"picows: stream closed with {self.left} frames to go"))

    transport, _ = await ws_connect(Listener, url, max_frame_size=1 << 30)
    try:
        await done
    finally:
        transport.disconnect()
        await transport.wait_disconnected()


def pycurl_peer(url, sign, ok):
    """A blocking peer for sequential signed orders on the transport vorn
    uses: one reused pycurl handle (it keeps its connection) posting to url,
    the answer read with json.loads; sign() and ok() as for aiohttp_peer.
    None when pycurl is not installed."""
    try:
        import pycurl
    except ImportError:
        return None
    curl = pycurl.Curl()
    curl.setopt(pycurl.URL, url)

    def one():
        body, headers = sign()
        out = io.BytesIO()
        curl.setopt(pycurl.POSTFIELDS, body)
        curl.setopt(pycurl.HTTPHEADER, [f"{k}: {v}" for k, v in headers.items()])
        curl.setopt(pycurl.WRITEDATA, out)
        curl.perform()
        data = json.loads(out.getvalue())
        assert curl.getinfo(pycurl.RESPONSE_CODE) == 200 and ok(data), data

    return one


# --- best-of-rounds comparison: best() per side, printed as tables ---

def report(title, rows, ratio_label, width=50):
    """Rows of (cpu, wall) per order; with two rows, the ratio of their CPU."""
    print(title)
    for name, (cpu, wall) in rows.items():
        print(f"  {name:{width}s} {cpu * 1e6:10.1f} us CPU {wall * 1e6:10.1f} us wall")
    if len(rows) == 2:
        a, b = rows.values()
        print(f"  {ratio_label}: {a[0] / b[0]:.3f}")


async def drain(recv, frames, first=None):
    """(frames per second, CPU per frame) of `frames` awaited recv() calls;
    `first`, when given, is awaited inside the timed window before them."""
    c, w = time.process_time(), time.perf_counter()
    if first is not None:
        await first()
    for _ in range(frames):
        await recv()
    return frames / (time.perf_counter() - w), (time.process_time() - c) / frames


def report_rates(rates, width=50):
    """The "vorn recv" and "websockets recv" rates from drain()."""
    print("public stream receive")
    for name, (rate, cpu) in rates.items():
        print(f"  {name:{width}s} {rate:12.0f} frames/s {cpu * 1e6:8.2f} us CPU/frame")
    print(f"  vorn / websockets rate: {rates['vorn recv'][0] / rates['websockets recv'][0]:.2f}x")


async def websockets_drain(url, subscribe, frames, skip=1):
    """drain() of a plain `websockets` client at url: `subscribe` sent, then
    `skip` answers (acknowledgement, first push) read before the count."""
    from websockets.asyncio.client import connect

    async with connect(url, compression=None, max_queue=None, max_size=None) as ws:
        await ws.send(subscribe)
        for _ in range(skip):
            await ws.recv()
        return await drain(ws.recv, frames)


def spot_orders_and_stream(name, frames, round_trips, receive_rates, ratio_label):
    """The whole run of a bench against tests/sim/<name>_server.py flooding
    `frames` frames: round_trips(rest) gives the sequential and concurrent
    rows of signed spot orders, receive_rates(ws_url) the stream rates."""
    with host(name, "--flood", frames) as (rest, ws_url):
        seq, conc = round_trips(rest)
        report("signed spot order round trip, sequential (client CPU / wall per order)", seq, ratio_label)
        report("signed spot order round trip, 100 concurrent (client CPU / wall per order)", conc, ratio_label)
        report_rates(asyncio.run(receive_rates(ws_url)))
