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

import hashlib
import hmac
import json
import os
import sys
import time

from harness import aiohttp_peer, host, signed_orders, stream

KEY, SECRET = "sim-key", "sim-secret"
PATH = "/v5/order/create"
ORDER = dict(category="linear", symbol="BTCUSDT", side="Buy", orderType="Limit", qty="0.010", price="25000")
PARAMS = [("product_symbol", "BTCUSDT"), ("side", "Buy"), ("orderType", "Limit"), ("qty", "0.010"), ("price", "25000")]
N_SYNC = int(os.environ.get("BYBIT_BENCH_ORDERS", "1000"))
N_FRAMES = int(os.environ.get("BYBIT_BENCH_FRAMES", "100000"))


def signed_post():
    body = json.dumps(ORDER, separators=(",", ":"))
    ts = str(int(time.time() * 1000))
    sign = hmac.new(SECRET.encode(), (ts + KEY + "5000" + body).encode(), hashlib.sha256).hexdigest()
    return body, {"Content-Type": "application/json", "X-BAPI-API-KEY": KEY, "X-BAPI-SIGN": sign,
                  "X-BAPI-SIGN-TYPE": "2", "X-BAPI-TIMESTAMP": ts, "X-BAPI-RECV-WINDOW": "5000"}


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

    signed_orders(N_SYNC, vorn_one, peer_one, "pybit",
                  lambda: vorn.private_request_json_async("place_order", PARAMS), lambda a: a[2]["retCode"] == 0,
                  aiohttp_peer(rest + PATH, signed_post, lambda data: data["retCode"] == 0), "aiohttp+hmac")


def ticker_stream(ws_base):
    from vorn import BybitPublicWebSocketClient

    url = ws_base + "/v5/public/linear"

    async def vorn_open():
        client = BybitPublicWebSocketClient("linear", base_url=url)
        await client.connect()
        await client.subscribe(["tickers.BTCUSDT"])
        return client

    stream("public stream", N_FRAMES, vorn_open, url,
           json.dumps({"req_id": "1", "op": "subscribe", "args": ["tickers.BTCUSDT"]}))


def main():
    with host("bybit", "--flood", 0, quiet=True) as (rest, _):
        orders(rest)
    with host("bybit", "--flood", N_FRAMES, quiet=True) as (_, ws_base):
        ticker_stream(ws_base)


if __name__ == "__main__":
    main()
