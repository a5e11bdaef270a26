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

import contextlib
import json

from binance.async_client import AsyncClient
from binance.client import Client
from harness import host, signed_orders, stream

from vorn import BinanceHttpClient, BinancePublicWebSocketClient

KEY, SECRET = "bench-key", "bench-secret"
ORDER = dict(symbol="BTCUSDT", side="BUY", type="MARKET", quantity="0.01")
N_SYNC = 1000
N_FRAMES = 100_000


def sim(push=1, flood=0):
    """The simulator's first line reads "REST <url> WebSocket <url>"."""
    return host("binance", "--api-key", KEY, "--api-secret", SECRET, "--push", push, "--flood", flood, "--quiet",
                quiet=True)


def orders(http_url):
    vorn = BinanceHttpClient(KEY, SECRET, 10.0, spot_base_url=http_url)
    params = list(ORDER.items())
    peer = Client(KEY, SECRET, ping=False)
    peer.API_URL = http_url + "/api"

    @contextlib.asynccontextmanager
    async def open_peer():
        client = AsyncClient(KEY, SECRET)
        client.API_URL = http_url + "/api"
        try:
            yield lambda: client.create_order(**ORDER)
        finally:
            await client.close_connection()

    signed_orders(N_SYNC, lambda: vorn.request("POST", "spot", "/api/v3/order", params),
                  lambda: peer.create_order(**ORDER), "peer",
                  lambda: vorn.request_async("POST", "spot", "/api/v3/order", params), None, open_peer, "peer")


def trade_stream(ws_url):
    async def vorn_open():
        client = BinancePublicWebSocketClient(10.0, ws_url + "/ws")
        await client.connect()
        await client.subscribe(["btcusdt@trade"])
        return client

    stream("market stream", N_FRAMES, vorn_open, ws_url + "/ws",
           json.dumps({"method": "SUBSCRIBE", "params": ["btcusdt@trade"], "id": 1}))


def main():
    with sim() as words:
        orders(words[1])
    with sim(push=0, flood=N_FRAMES) as words:
        trade_stream(words[3])


if __name__ == "__main__":
    main()
