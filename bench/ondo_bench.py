"""Ondo: vorn beside a hand-written client, in one run, against the simulated
Ondo host running in its own process (tests/sim/ondo_server.py).

  1. A signed limit order (POST /v1/perps/orders, hex HMAC-SHA256 over
     timestamp + method + path + body) round trip: sequential synchronous
     calls with vorn's OndoHttpClient.private_request_json beside a
     hand-written `requests` + `hmac` client (Ondo publishes no Python SDK on
     PyPI); then 100 concurrent awaitables with private_request_json_async
     beside a hand-written aiohttp + hmac client. The sequential orders run
     once more beside pycurl + hmac on one reused handle: libcurl, which
     vorn uses too, driven directly.
  2. Public stream receive rate: OndoPublicWebSocketClient.recv against the
     `websockets` client reading the same flood of trade frames from the same
     host (the host writes them pre-built, so it is not the bottleneck).

Client-side time is the CPU time of this process per order: the host runs
elsewhere. Wall times are printed beside it. Ratios are vorn / peer for CPU
(below 1: vorn uses less) and vorn rate / peer rate for the stream.
Libraries that put many exchanges behind one interface are not used.
Run: scripts/setup.sh --bench && .venv/bin/python bench/ondo_bench.py
"""

import hashlib
import hmac
import json
import os
import time

from harness import aiohttp_peer, host, measure, pycurl_peer, row, signed_orders, stream
from sim.ondo_server import API_KEY_ID, API_SECRET

PATH = "/v1/perps/orders"
ORDER = {"market": "BTC-USD.P", "side": "buy", "price": "100.5", "size": "1"}
PARAMS = list(ORDER.items())
N_SYNC = int(os.environ.get("ONDO_BENCH_ORDERS", "1000"))
N_FRAMES = int(os.environ.get("ONDO_BENCH_FRAMES", "100000"))


def signed_post():
    body = json.dumps(ORDER, separators=(",", ":"))
    ts = str(int(time.time() * 1000))
    sign = hmac.new(API_SECRET.encode(), (ts + "POST" + PATH + body).encode(), hashlib.sha256).hexdigest()
    return body, {"Accept": "application/json", "Content-Type": "application/json", "ONDO-KEY-ID": API_KEY_ID,
                  "ONDO-TIMESTAMP": ts, "ONDO-SIGN": sign}


def ok(data):
    return data.get("success") is True


def orders(rest):
    import requests

    from vorn import OndoHttpClient

    vorn = OndoHttpClient(API_KEY_ID, API_SECRET, base_url=rest)
    session = requests.Session()

    def vorn_one():
        status, _, data = vorn.private_request_json("place_order", PARAMS)
        assert status == 200 and ok(data), data

    def peer_one():
        body, headers = signed_post()
        r = session.post(rest + PATH, data=body, headers=headers)
        assert r.status_code == 200 and ok(r.json()), r.text

    signed_orders(N_SYNC, vorn_one, peer_one, "requests+hmac",
                  lambda: vorn.private_request_json_async("place_order", PARAMS), lambda a: ok(a[2]),
                  aiohttp_peer(rest + PATH, signed_post, ok), "aiohttp+hmac")
    # The same orders beside libcurl driven directly, signing and parsing included on both sides.
    curl_one = pycurl_peer(rest + PATH, signed_post, ok)
    if curl_one is None:
        print("pycurl is not installed (scripts/setup.sh --bench), no pycurl row")
        return
    for _ in range(20):
        curl_one()
    v = measure(lambda: [vorn_one() for _ in range(N_SYNC)])
    p = measure(lambda: [curl_one() for _ in range(N_SYNC)])
    row("signed order, sequential sync", N_SYNC, v, p, "pycurl+hmac")


def trade_stream(ws_base):
    from vorn import OndoPublicWebSocketClient

    url = ws_base + "/ws"

    async def vorn_open():
        client = OndoPublicWebSocketClient(base_url=url)
        await client.connect()
        await client.subscribe("tradesPerps", ["BTC-USD.P"])
        return client

    stream("public stream", N_FRAMES, vorn_open, url,
           json.dumps({"op": "subscribe", "channel": "tradesPerps", "markets": ["BTC-USD.P"]}))


def main():
    with host("ondo", "--flood", 0, quiet=True) as (rest, _):
        orders(rest)
    with host("ondo", "--flood", N_FRAMES, quiet=True) as (_, ws_base):
        trade_stream(ws_base)


if __name__ == "__main__":
    main()
