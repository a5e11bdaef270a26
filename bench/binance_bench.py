"""Binance: vorn beside single-exchange peers, in one run, against the
simulated Binance running in its own process (tests/sim/binance_server.py).

  1. A signed spot order (POST /api/v3/order, HMAC-SHA256) round trip:
     sequential synchronous calls, then 100 concurrent awaitables, for vorn's
     BinanceHttpClient.request / request_async and python-binance's
     Client.create_order / AsyncClient.create_order.
  2. Market-stream receive rate: BinancePublicWebSocketClient.recv against the
     `websockets` client reading the same stream from the same server. The
     simulator writes the events pre-built and in large batches (--flood), so
     that it is never the bottleneck of either client.

"Client-side time" is the CPU time of this (client) process per request:
the simulator runs elsewhere, so its own time does not count. Wall times are
printed beside it. Ratios are vorn / peer: below 1 means vorn is faster.
ccxt is not compared (a multi-exchange library is out of bounds for this
project).
Run: scripts/setup.sh --bench && .venv/bin/python bench/binance_bench.py
"""

import asyncio
import json
import os
import subprocess
import sys
import time

import websockets
from binance.async_client import AsyncClient
from binance.client import Client

from vorn import BinanceHttpClient, BinancePublicWebSocketClient

KEY, SECRET = "bench-key", "bench-secret"
SIM = os.path.join(os.path.dirname(__file__), "..", "tests", "sim", "binance_server.py")
ORDER = dict(symbol="BTCUSDT", side="BUY", type="MARKET", quantity="0.01")
N_SYNC = 1000
N_ASYNC = 100
ROUNDS_ASYNC = 10
N_FRAMES = 100_000


def start_sim(push=1, flood=0):
    proc = subprocess.Popen(
        [sys.executable, SIM, "--api-key", KEY, "--api-secret", SECRET, "--push", str(push), "--flood", str(flood),
         "--quiet"],
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    line = proc.stdout.readline().split()
    return proc, line[1], line[3]


def measure(fn):
    w, c = time.perf_counter(), time.process_time()
    fn()
    return time.perf_counter() - w, time.process_time() - c


def row(name, n, vorn, peer):
    (vw, vc), (pw, pc) = vorn, peer
    print(f"{name:<34} vorn {vc / n * 1e6:8.1f} us cpu {vw / n * 1e6:8.1f} us wall | "
          f"peer {pc / n * 1e6:8.1f} us cpu {pw / n * 1e6:8.1f} us wall | cpu ratio {vc / pc:5.3f}  wall ratio {vw / pw:5.3f}")


def orders(http_url):
    vorn = BinanceHttpClient(KEY, SECRET, 10.0, spot_base_url=http_url)
    params = list(ORDER.items())
    peer = Client(KEY, SECRET, ping=False)
    peer.API_URL = http_url + "/api"

    # warm both (connections, server-time offset)
    for _ in range(20):
        vorn.request("POST", "spot", "/api/v3/order", params)
        peer.create_order(**ORDER)

    v = measure(lambda: [vorn.request("POST", "spot", "/api/v3/order", params) for _ in range(N_SYNC)])
    p = measure(lambda: [peer.create_order(**ORDER) for _ in range(N_SYNC)])
    row("signed order, sequential sync", N_SYNC, v, p)

    async def vorn_async():
        for _ in range(ROUNDS_ASYNC):
            await asyncio.gather(*[vorn.request_async("POST", "spot", "/api/v3/order", params) for _ in range(N_ASYNC)])

    async def peer_async():
        client = AsyncClient(KEY, SECRET)
        client.API_URL = http_url + "/api"
        try:
            await asyncio.gather(*[client.create_order(**ORDER) for _ in range(N_ASYNC)])  # warm
            for _ in range(ROUNDS_ASYNC):
                await asyncio.gather(*[client.create_order(**ORDER) for _ in range(N_ASYNC)])
        finally:
            await client.close_connection()

    asyncio.run(vorn_async())  # warm
    v = measure(lambda: asyncio.run(vorn_async()))
    p = measure(lambda: asyncio.run(peer_async()))
    row(f"signed order, {N_ASYNC} concurrent async", N_ASYNC * ROUNDS_ASYNC, v, p)


def stream(ws_url):
    subscribe = json.dumps({"method": "SUBSCRIBE", "params": ["btcusdt@trade"], "id": 1})

    async def vorn_run():
        client = BinancePublicWebSocketClient(10.0, ws_url + "/ws")
        await client.connect()
        await client.subscribe(["btcusdt@trade"])
        await client.recv()  # the subscription answer
        for _ in range(N_FRAMES):
            await client.recv()
        await client.close()

    async def peer_run():
        async with websockets.connect(ws_url + "/ws", max_size=None, compression=None) as ws:
            await ws.send(subscribe)
            await ws.recv()
            for _ in range(N_FRAMES):
                await ws.recv()

    v = measure(lambda: asyncio.run(vorn_run()))
    p = measure(lambda: asyncio.run(peer_run()))
    print(f"market stream, {N_FRAMES} frames: vorn {N_FRAMES / v[0]:9.0f} frames/s wall ({v[1]:.2f} s cpu) | "
          f"websockets {N_FRAMES / p[0]:9.0f} frames/s wall ({p[1]:.2f} s cpu) | "
          f"rate ratio {p[0] / v[0]:5.2f}x  client cpu ratio {v[1] / p[1]:5.3f}")


def main():
    proc, http_url, _ = start_sim()
    try:
        orders(http_url)
    finally:
        proc.terminate()
        proc.wait()
    proc, _, ws_url = start_sim(push=0, flood=N_FRAMES)
    try:
        stream(ws_url)
    finally:
        proc.terminate()
        proc.wait()


if __name__ == "__main__":
    main()
