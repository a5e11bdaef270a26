"""Bitget: vorn beside single-exchange peers, in one run, against the simulated
Bitget host running in its own process (tests/sim/bitget_server.py).

  1. A signed spot limit order (POST /api/v2/spot/trade/place-order, base64
     HMAC-SHA256 over timestamp + method + path + body, with the passphrase
     header) round trip: sequential synchronous calls with vorn's
     BitgetHttpClient.private_request_json beside a hand-written `requests` +
     `hmac` client (Bitget publishes no Python SDK on PyPI under its own
     name); then 100 concurrent awaitables with private_request_json_async
     beside a hand-written aiohttp + hmac client.
  2. Public stream receive rate: BitgetPublicWebSocketClient.recv against the
     `websockets` client reading the same flood of ticker frames from the
     same host (the host writes them pre-built, so it is not the bottleneck).

Client-side time is the CPU time of this process per order: the host runs
elsewhere. Wall times are printed beside it. Ratios are vorn / peer for CPU
(below 1: vorn uses less) and vorn rate / peer rate for the stream.
Libraries that put many exchanges behind one interface are not used.
Run: scripts/setup.sh --bench && .venv/bin/python bench/bitget_bench.py
"""

import asyncio
import base64
import hashlib
import hmac
import json
import os
import subprocess
import sys
import time

ROOT = os.path.join(os.path.dirname(__file__), "..")
SIM = os.path.join(ROOT, "tests", "sim", "bitget_server.py")
KEY, SECRET, PASSPHRASE = "sim-key", "sim-secret", "sim-pass"
PATH = "/api/v2/spot/trade/place-order"
ORDER = dict(symbol="BTCUSDT", side="buy", orderType="limit", force="gtc", size="0.010", price="25000")
PARAMS = [("product_symbol", "BTCUSDT"), ("side", "buy"), ("orderType", "limit"), ("force", "gtc"),
          ("size", "0.010"), ("price", "25000")]
N_SYNC = int(os.environ.get("BITGET_BENCH_ORDERS", "1000"))
N_ASYNC = 100
ROUNDS_ASYNC = 10
N_FRAMES = int(os.environ.get("BITGET_BENCH_FRAMES", "100000"))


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


def signed_headers(body):
    ts = str(int(time.time() * 1000))
    digest = hmac.new(SECRET.encode(), (ts + "POST" + PATH + body).encode(), hashlib.sha256).digest()
    return {"Content-Type": "application/json", "locale": "en-US", "ACCESS-KEY": KEY,
            "ACCESS-SIGN": base64.b64encode(digest).decode(), "ACCESS-TIMESTAMP": ts, "ACCESS-PASSPHRASE": PASSPHRASE}


def orders(rest):
    import requests

    from vorn import BitgetHttpClient

    vorn = BitgetHttpClient(KEY, SECRET, PASSPHRASE, base_url=rest)
    session = requests.Session()

    def vorn_one():
        status, _, data = vorn.private_request_json("place_spot_order", PARAMS)
        assert status == 200 and data["code"] == "00000", data

    def peer_one():
        body = json.dumps(ORDER, separators=(",", ":"))
        r = session.post(rest + PATH, data=body, headers=signed_headers(body))
        assert r.json()["code"] == "00000", r.text

    for _ in range(20):  # warm both: connections, first-use tables
        vorn_one()
        peer_one()
    v = measure(lambda: [vorn_one() for _ in range(N_SYNC)])
    p = measure(lambda: [peer_one() for _ in range(N_SYNC)])
    row("signed order, sequential sync", N_SYNC, v, p, "requests+hmac")

    async def vorn_async():
        for _ in range(ROUNDS_ASYNC):
            answers = await asyncio.gather(*[vorn.private_request_json_async("place_spot_order", PARAMS)
                                             for _ in range(N_ASYNC)])
            assert all(a[2]["code"] == "00000" for a in answers)

    async def peer_async():
        import aiohttp

        async with aiohttp.ClientSession(connector=aiohttp.TCPConnector(limit=N_ASYNC)) as http:
            async def one():
                body = json.dumps(ORDER, separators=(",", ":"))
                async with http.post(rest + PATH, data=body, headers=signed_headers(body)) as r:
                    data = await r.json()
                    assert data["code"] == "00000", data

            await asyncio.gather(*[one() for _ in range(N_ASYNC)])  # warm
            for _ in range(ROUNDS_ASYNC):
                await asyncio.gather(*[one() for _ in range(N_ASYNC)])

    asyncio.run(vorn_async())  # warm
    v = measure(lambda: asyncio.run(vorn_async()))
    p = measure(lambda: asyncio.run(peer_async()))
    row(f"signed order, {N_ASYNC} concurrent async", N_ASYNC * ROUNDS_ASYNC, v, p, "aiohttp+hmac")


def stream(ws_base):
    import websockets

    from vorn import BitgetPublicWebSocketClient

    url = ws_base + "/v2/ws/public"
    subscribe = json.dumps({"op": "subscribe", "args": [{"instType": "SPOT", "channel": "ticker", "instId": "BTCUSDT"}]})

    async def vorn_run():
        client = BitgetPublicWebSocketClient("SPOT", base_url=url)
        await client.connect()
        await client.subscribe_ticker("BTCUSDT")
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
