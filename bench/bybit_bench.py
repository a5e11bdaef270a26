"""Bybit: vorn beside single-exchange peers, in one run, against the simulated
Bybit host running in its own process (tests/sim/bybit_server.py).

  1. A signed linear limit order (POST /v5/order/create, hex HMAC-SHA256 over
     timestamp + key + recv window + body) round trip: sequential synchronous
     calls with vorn's BybitHttpClient.private_request_json and pybit's
     HTTP.place_order (Bybit's official SDK); then 100 concurrent awaitables
     with private_request_json_async beside a hand-written aiohttp + hmac
     client (pybit has no asyncio interface).
  2. Public stream receive rate: BybitPublicWebSocketClient.recv against the
     `websockets` client reading the same flood of ticker frames from the
     same host (the host writes them pre-built, so it is not the bottleneck).

Client-side time is the CPU time of this process per order: the host runs
elsewhere. Wall times are printed beside it. Ratios are vorn / peer for CPU
(below 1: vorn uses less) and vorn rate / peer rate for the stream.
Libraries that put many exchanges behind one interface are not used.
Run: scripts/setup.sh --bench && .venv/bin/python bench/bybit_bench.py
(pybit may also live in a throwaway venv: PYBIT_PATH=<its site-packages>.)
"""

import asyncio
import hashlib
import hmac
import json
import os
import subprocess
import sys
import time

ROOT = os.path.join(os.path.dirname(__file__), "..")
SIM = os.path.join(ROOT, "tests", "sim", "bybit_server.py")
KEY, SECRET = "sim-key", "sim-secret"
ORDER = dict(category="linear", symbol="BTCUSDT", side="Buy", orderType="Limit", qty="0.010", price="25000")
PARAMS = [("product_symbol", "BTCUSDT"), ("side", "Buy"), ("orderType", "Limit"), ("qty", "0.010"), ("price", "25000")]
N_SYNC = int(os.environ.get("BYBIT_BENCH_ORDERS", "1000"))
N_ASYNC = 100
ROUNDS_ASYNC = 10
N_FRAMES = int(os.environ.get("BYBIT_BENCH_FRAMES", "100000"))


def start_sim(flood=0):
    proc = subprocess.Popen([sys.executable, SIM, "--flood", str(flood)], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True, cwd=os.path.join(ROOT, "tests", "sim"))
    rest, ws = proc.stdout.readline().split()
    return proc, rest, ws


def measure(fn):
    w, c = time.perf_counter(), time.process_time()
    fn()
    return time.perf_counter() - w, time.process_time() - c


def row(name, n, vorn, peer, peer_name):
    (vw, vc), (pw, pc) = vorn, peer
    print(f"{name:<34} vorn {vc / n * 1e6:8.1f} us cpu {vw / n * 1e6:8.1f} us wall | "
          f"{peer_name} {pc / n * 1e6:8.1f} us cpu {pw / n * 1e6:8.1f} us wall | "
          f"cpu ratio {vc / pc:5.3f}  wall ratio {vw / pw:5.3f}")


def orders(rest):
    from vorn import BybitHttpClient

    if os.environ.get("PYBIT_PATH"):
        sys.path.append(os.environ["PYBIT_PATH"])
    from pybit.unified_trading import HTTP

    vorn = BybitHttpClient(KEY, SECRET, base_url=rest)
    peer = HTTP(api_key=KEY, api_secret=SECRET, recv_window=5000)
    peer.endpoint = rest

    def vorn_one():
        status, _, data = vorn.private_request_json("place_order", PARAMS)
        assert status == 200 and data["retCode"] == 0, data

    def peer_one():
        data = peer.place_order(**ORDER)
        assert data["retCode"] == 0, data

    for _ in range(20):  # warm both: connections, first-use tables, the server-time offset
        vorn_one()
        peer_one()
    v = measure(lambda: [vorn_one() for _ in range(N_SYNC)])
    p = measure(lambda: [peer_one() for _ in range(N_SYNC)])
    row("signed order, sequential sync", N_SYNC, v, p, "pybit")

    async def vorn_async():
        for _ in range(ROUNDS_ASYNC):
            answers = await asyncio.gather(*[vorn.private_request_json_async("place_order", PARAMS)
                                             for _ in range(N_ASYNC)])
            assert all(a[2]["retCode"] == 0 for a in answers)

    async def peer_async():
        import aiohttp

        path = "/v5/order/create"
        async with aiohttp.ClientSession(connector=aiohttp.TCPConnector(limit=N_ASYNC)) as session:
            async def one():
                body = json.dumps(ORDER, separators=(",", ":"))
                ts = str(int(time.time() * 1000))
                sign = hmac.new(SECRET.encode(), (ts + KEY + "5000" + body).encode(), hashlib.sha256).hexdigest()
                headers = {"Content-Type": "application/json", "X-BAPI-API-KEY": KEY, "X-BAPI-SIGN": sign,
                           "X-BAPI-SIGN-TYPE": "2", "X-BAPI-TIMESTAMP": ts, "X-BAPI-RECV-WINDOW": "5000"}
                async with session.post(rest + path, data=body, headers=headers) as r:
                    data = await r.json()
                    assert data["retCode"] == 0, data

            await asyncio.gather(*[one() for _ in range(N_ASYNC)])  # warm
            for _ in range(ROUNDS_ASYNC):
                await asyncio.gather(*[one() for _ in range(N_ASYNC)])

    asyncio.run(vorn_async())  # warm
    v = measure(lambda: asyncio.run(vorn_async()))
    p = measure(lambda: asyncio.run(peer_async()))
    row(f"signed order, {N_ASYNC} concurrent async", N_ASYNC * ROUNDS_ASYNC, v, p, "aiohttp+hmac")


def stream(ws_base):
    import websockets

    from vorn import BybitPublicWebSocketClient

    url = ws_base + "/v5/public/linear"
    subscribe = json.dumps({"req_id": "1", "op": "subscribe", "args": ["tickers.BTCUSDT"]})

    async def vorn_run():
        client = BybitPublicWebSocketClient("linear", base_url=url)
        await client.connect()
        await client.subscribe(["tickers.BTCUSDT"])
        await client.recv()  # the subscription's answer
        for _ in range(N_FRAMES):
            await client.recv()
        await client.close()

    async def peer_run():
        async with websockets.connect(url, max_size=None, compression=None) as ws:
            await ws.send(subscribe)
            await ws.recv()
            for _ in range(N_FRAMES):
                await ws.recv()

    v = measure(lambda: asyncio.run(vorn_run()))
    p = measure(lambda: asyncio.run(peer_run()))
    print(f"public stream, {N_FRAMES} frames: vorn {N_FRAMES / v[0]:9.0f} frames/s wall ({v[1]:.2f} s cpu) | "
          f"websockets {N_FRAMES / p[0]:9.0f} frames/s wall ({p[1]:.2f} s cpu) | "
          f"rate ratio {p[0] / v[0]:5.2f}x  client cpu ratio {v[1] / p[1]:5.3f}")


def main():
    proc, rest, _ = start_sim()
    try:
        orders(rest)
    finally:
        proc.terminate()
        proc.wait()
    proc, _, ws_base = start_sim(flood=N_FRAMES)
    try:
        stream(ws_base)
    finally:
        proc.terminate()
        proc.wait()


if __name__ == "__main__":
    main()
