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

import base64
import hashlib
import hmac
import json
import os
import time

from harness import aiohttp_peer, host, signed_orders, stream

KEY, SECRET, PASSPHRASE = "sim-key", "sim-secret", "sim-pass"
PATH = "/api/v2/spot/trade/place-order"
ORDER = dict(symbol="BTCUSDT", side="buy", orderType="limit", force="gtc", size="0.010", price="25000")
PARAMS = [("product_symbol", "BTCUSDT"), ("side", "buy"), ("orderType", "limit"), ("force", "gtc"),
          ("size", "0.010"), ("price", "25000")]
N_SYNC = int(os.environ.get("BITGET_BENCH_ORDERS", "1000"))
N_FRAMES = int(os.environ.get("BITGET_BENCH_FRAMES", "100000"))


def signed_headers(body):
    ts = str(int(time.time() * 1000))
    digest = hmac.new(SECRET.encode(), (ts + "POST" + PATH + body).encode(), hashlib.sha256).digest()
    return {"Content-Type": "application/json", "locale": "en-US", "ACCESS-KEY": KEY,
            "ACCESS-SIGN": base64.b64encode(digest).decode(), "ACCESS-TIMESTAMP": ts, "ACCESS-PASSPHRASE": PASSPHRASE}


def signed_post():
    body = json.dumps(ORDER, separators=(",", ":"))
    return body, signed_headers(body)


def orders(rest):
    import requests

    from vorn import BitgetHttpClient

    vorn = BitgetHttpClient(KEY, SECRET, PASSPHRASE, base_url=rest)
    session = requests.Session()

    def vorn_one():
        status, _, data = vorn.private_request_json("place_spot_order", PARAMS)
        assert status == 200 and data["code"] == "00000", data

    def peer_one():
        body, headers = signed_post()
        r = session.post(rest + PATH, data=body, headers=headers)
        assert r.json()["code"] == "00000", r.text

    ok = lambda data: data["code"] == "00000"  # noqa: E731
    signed_orders(N_SYNC, vorn_one, peer_one, "requests+hmac",
                  lambda: vorn.private_request_json_async("place_spot_order", PARAMS), lambda a: ok(a[2]),
                  aiohttp_peer(rest + PATH, signed_post, ok), "aiohttp+hmac")


def ticker_stream(ws_base):
    from vorn import BitgetPublicWebSocketClient

    url = ws_base + "/v2/ws/public"

    async def vorn_open():
        client = BitgetPublicWebSocketClient("SPOT", base_url=url)
        await client.connect()
        await client.subscribe_ticker("BTCUSDT")
        return client

    stream("public stream", N_FRAMES, vorn_open, url,
           json.dumps({"op": "subscribe", "args": [{"instType": "SPOT", "channel": "ticker", "instId": "BTCUSDT"}]}))


def main():
    with host("bitget", "--flood", 0, quiet=True) as (rest, _):
        orders(rest)
    with host("bitget", "--flood", N_FRAMES, quiet=True) as (_, ws_base):
        ticker_stream(ws_base)


if __name__ == "__main__":
    main()
