"""BingX: vorn beside a hand-written peer, in one run, against the simulated
BingX host running in its own process (tests/sim/bingx_server.py).

  1. A signed spot order (POST /openApi/spot/v1/trade/order, parameters and
     signature in the query, lower-case hex HMAC-SHA256 over the sorted
     parameters and the timestamp, key in X-BX-APIKEY) round trip: sequential
     synchronous calls with vorn's BingxHttpClient.private_request_json beside
     a hand-written `requests` + `hmac` client; then 100 concurrent awaitables
     with private_request_json_async beside a hand-written aiohttp + hmac
     client. (The exchange's own SDK is not used: none is installed here.)
  2. Public stream receive rate: BingxPublicWebSocketClient.recv against the
     `websockets` client reading the same flood of gzip-compressed binary
     trade frames, each side inflating every frame (gzip.decompress for the
     peer).

Client-side time is the CPU time of this process per order: the host runs
elsewhere. Ratios are vorn / peer for CPU (below 1: vorn uses less) and vorn
rate / peer rate for the stream.
Run: scripts/setup.sh --bench && .venv/bin/python bench/bingx_bench.py
"""

import asyncio
import gzip
import hashlib
import hmac
import json
import os
import time
from urllib.parse import urlencode

import contextlib

from harness import host, measure, signed_orders

KEY, SECRET = "sim-key", "sim-secret"
PATH = "/openApi/spot/v1/trade/order"
PARAMS = [("symbol", "BTC-USDT"), ("side", "BUY"), ("type_", "LIMIT"), ("quantity", "0.010"), ("price", "25000")]
N_SYNC = int(os.environ.get("BINGX_BENCH_ORDERS", "1000"))
N_FRAMES = int(os.environ.get("BINGX_BENCH_FRAMES", "100000"))


def signed_query():
    pairs = sorted([("price", "25000"), ("quantity", "0.010"), ("side", "BUY"), ("symbol", "BTC-USDT"),
                    ("type", "LIMIT"), ("timestamp", str(int(time.time() * 1000)))])
    text = "&".join(f"{k}={v}" for k, v in pairs)
    sig = hmac.new(SECRET.encode(), text.encode(), hashlib.sha256).hexdigest()
    return urlencode(pairs + [("signature", sig)])


def aiohttp_signed_peer(rest, headers, limit=100):
    """A hand-written aiohttp client: each order signs a fresh query."""

    @contextlib.asynccontextmanager
    async def open_peer():
        import aiohttp

        async with aiohttp.ClientSession(connector=aiohttp.TCPConnector(limit=limit)) as session:
            async def one():
                async with session.post(rest + PATH + "?" + signed_query(), headers=headers) as r:
                    data = await r.json()
                    assert data["code"] == 0, data

            yield one

    return open_peer


def orders(rest):
    import requests

    from vorn import BingxHttpClient

    vorn = BingxHttpClient(KEY, SECRET, base_url=rest)
    session = requests.Session()
    headers = {"X-BX-APIKEY": KEY}

    def vorn_one():
        status, _, data = vorn.private_request_json("place_spot_order", PARAMS)
        assert status == 200 and data["code"] == 0, data

    def peer_one():
        r = session.post(rest + PATH + "?" + signed_query(), headers=headers)
        assert r.json()["code"] == 0, r.text

    ok = lambda data: data["code"] == 0  # noqa: E731
    signed_orders(N_SYNC, vorn_one, peer_one, "requests+hmac",
                  lambda: vorn.private_request_json_async("place_spot_order", PARAMS), lambda a: ok(a[2]),
                  aiohttp_signed_peer(rest, headers), "aiohttp+hmac")


def gzip_stream(ws_base):
    import websockets

    from vorn import BingxPublicWebSocketClient

    url = ws_base + "/market"
    subscribe = json.dumps({"id": "peer-1", "reqType": "sub", "dataType": "BTC-USDT@trade"})

    async def vorn_run():
        client = BingxPublicWebSocketClient(base_url=url)
        await client.connect()
        await client.subscribe_trades("BTC-USDT")
        await client.recv()  # the acknowledgement
        for _ in range(N_FRAMES):
            await client.recv()
        await client.close()

    async def peer_run():
        async with websockets.connect(url, max_size=None, compression=None) as ws:
            await ws.send(subscribe)
            gzip.decompress(await ws.recv())
            for _ in range(N_FRAMES):
                gzip.decompress(await ws.recv())

    v = measure(lambda: asyncio.run(vorn_run()))
    p = measure(lambda: asyncio.run(peer_run()))
    print(f"public gzip stream, {N_FRAMES} frames: vorn {N_FRAMES / v[0]:9.0f} frames/s wall ({v[1]:.2f} s cpu) | "
          f"websockets+gzip {N_FRAMES / p[0]:9.0f} frames/s wall ({p[1]:.2f} s cpu) | "
          f"rate ratio {p[0] / v[0]:5.2f}x  client cpu ratio {v[1] / p[1]:5.3f}")


def main():
    with host("bingx", "--flood", 0, quiet=True) as (rest, _):
        orders(rest)
    with host("bingx", "--flood", N_FRAMES, quiet=True) as (_, ws_base):
        gzip_stream(ws_base)


if __name__ == "__main__":
    main()
