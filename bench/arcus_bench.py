"""Arcus: vorn beside a hand-written client, in one run, against the simulated
Arcus host running in its own process (tests/sim/arcus_server.py).

  1. A signed limit order round trip (GET /v1/markets for the market's tick
     and step, then POST /v1/placeOrder with the Ed25519-signed compact
     message): sequential synchronous calls with vorn's
     ArcusHttpClient.private_request_json beside a hand-written requests +
     cryptography client making the same two requests (Arcus has no official
     Python SDK on PyPI); then 100 concurrent awaitables with
     private_request_json_async beside a hand-written aiohttp + cryptography
     client.
  2. Stream receive rate: ArcusWebSocketClient.recv against the `websockets`
     client reading the same flood of frames from the same host.

Client-side time is the CPU time of this process per order: the host runs
elsewhere. Ratios are vorn / peer for CPU (below 1: vorn uses less) and vorn
rate / peer rate for the stream. Libraries that put many exchanges behind one
interface are not used.
Run: scripts/setup.sh --bench && .venv/bin/python bench/arcus_bench.py
"""

import contextlib
import json
import os
import time
from decimal import Decimal

from harness import host, signed_orders, stream
from sim.arcus_server import ADDRESS, SECRET

PARAMS = [("product_symbol", "BTC-USD"), ("side", "BUY"), ("price", "101.25"), ("quantity", "0.5")]
N_SYNC = int(os.environ.get("ARCUS_BENCH_ORDERS", "1000"))
N_FRAMES = int(os.environ.get("ARCUS_BENCH_FRAMES", "100000"))


def signer():
    from cryptography.hazmat.primitives import serialization
    from cryptography.hazmat.primitives.asymmetric import ed25519

    key = ed25519.Ed25519PrivateKey.from_private_bytes(bytes.fromhex(SECRET))
    api_key = key.public_key().public_bytes(serialization.Encoding.Raw, serialization.PublicFormat.Raw).hex()

    def order(markets):
        market = next(m for m in markets["markets"] if m["marketDisplayName"] == "BTC-USD")
        ts = time.time_ns()
        gtt = ts // 1000 + 3456000000000
        message = {"ad": ADDRESS, "ai": 0, "ct": ts, "g": gtt * 1000, "m": market["marketId"], "op": 1,
                   "p": int(Decimal("101.25") / Decimal(market["tickSize"])),
                   "q": int(Decimal("0.5") / Decimal(market["stepSize"])), "r": 0, "s": 0, "t": 0, "v": 1}
        signature = key.sign(json.dumps(message, separators=(",", ":")).encode()).hex()
        body = {"address": ADDRESS, "accountIndex": 0, "marketId": market["marketId"], "orderSide": "BUY",
                "orderType": "LIMIT", "quantity": "0.5", "price": "101.25", "timeInForce": "GTT",
                "goodTilTime": str(gtt), "timestamp": ts, "reduceOnly": False}
        headers = {"Content-Type": "application/json", "X-API-Key": api_key, "X-Timestamp": str(ts),
                   "X-Signature": signature}
        return json.dumps(body, separators=(",", ":")), headers

    return order


def sync_peer(rest):
    import requests

    session = requests.Session()
    order = signer()

    def one():
        body, headers = order(session.get(rest + "/v1/markets").json())
        r = session.post(rest + "/v1/placeOrder", params={"address": ADDRESS}, data=body, headers=headers)
        assert r.json()["status"] == "accepted", r.text

    return one, "requests+cryptography"


def async_peer(rest):
    """aiohttp + cryptography; the market list is read once per order, as vorn does."""
    import aiohttp

    @contextlib.asynccontextmanager
    async def open_peer():
        order = signer()
        async with aiohttp.ClientSession(connector=aiohttp.TCPConnector(limit=100)) as session:
            async def one():
                async with session.get(rest + "/v1/markets") as r:
                    markets = await r.json()
                body, headers = order(markets)
                async with session.post(rest + "/v1/placeOrder?address=" + ADDRESS, data=body, headers=headers) as r:
                    assert (await r.json())["status"] == "accepted"

            yield one

    return open_peer


def orders(rest):
    from vorn import ArcusHttpClient

    vorn = ArcusHttpClient(api_secret=SECRET, address=ADDRESS, base_url=rest)

    def vorn_one():
        status, _, data = vorn.private_request_json("place_order", PARAMS)
        assert status == 200 and data["status"] == "accepted", data

    signed_orders(N_SYNC, vorn_one, sync_peer(rest)[0], "requests+cryptography",
                  lambda: vorn.private_request_json_async("place_order", PARAMS),
                  lambda a: a[2]["status"] == "accepted", async_peer(rest), "aiohttp+cryptography")


def trade_stream(ws_base):
    from vorn import ArcusWebSocketClient

    async def vorn_open():
        client = ArcusWebSocketClient(base_url=ws_base)
        await client.connect()
        await client.subscribe("trades", "BTC-USD")
        return client

    stream("stream", N_FRAMES, vorn_open, ws_base, json.dumps({"type": "subscribe", "channel": "trades", "id": "BTC-USD"}))


def main():
    with host("arcus", "--flood", 0, quiet=True) as (rest, _):
        orders(rest)
    with host("arcus", "--flood", N_FRAMES, quiet=True) as (_, ws_base):
        trade_stream(ws_base)


if __name__ == "__main__":
    main()
