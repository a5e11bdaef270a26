"""Backpack: vorn beside single-exchange peers, in one run, against the
simulated Backpack host running in its own process (tests/sim/backpack_server.py).

  1. A signed limit order (POST /api/v1/order, Ed25519 over instruction,
     sorted fields, timestamp and window) round trip: sequential synchronous
     calls with vorn's BackpackHttpClient.private_request_json and bpx-py's
     Account.execute_order (the exchange's Python SDK; when it is not
     installed, a hand-written requests + cryptography client); then 100
     concurrent awaitables with private_request_json_async beside a
     hand-written aiohttp + cryptography client.
  2. Public stream receive rate: BackpackPublicWebSocketClient.recv against
     the `websockets` client reading the same flood of trade frames from the
     same host (the host writes them pre-built, so it is not the bottleneck).

Client-side time is the CPU time of this process per order: the host runs
elsewhere. Wall times are printed beside it. Ratios are vorn / peer for CPU
(below 1: vorn uses less) and vorn rate / peer rate for the stream.
Libraries that put many exchanges behind one interface are not used.
Run: scripts/setup.sh --bench && .venv/bin/python bench/backpack_bench.py
(bpx-py may also live in a throwaway venv: BPX_PATH=<its site-packages>.)
"""

import base64
import contextlib
import json
import os
import sys
import time

from harness import aiohttp_peer, host, signed_orders, stream
from sim.backpack_server import API_KEY, SECRET

PARAMS = [("symbol", "SOL_USDC_PERP"), ("side", "Bid"), ("orderType", "Limit"), ("quantity", "0.50"),
          ("price", "142.25"), ("timeInForce", "GTC")]
ORDER = dict(PARAMS)
N_SYNC = int(os.environ.get("BACKPACK_BENCH_ORDERS", "1000"))
N_FRAMES = int(os.environ.get("BACKPACK_BENCH_FRAMES", "100000"))


def signer():
    from cryptography.hazmat.primitives.asymmetric import ed25519

    key = ed25519.Ed25519PrivateKey.from_private_bytes(base64.b64decode(SECRET))

    def headers(instruction, fields):
        ts = str(int(time.time() * 1000))
        text = f"instruction={instruction}&" + "&".join(f"{k}={v}" for k, v in sorted(fields.items()))
        text += f"&timestamp={ts}&window=5000"
        return {"Content-Type": "application/json", "X-API-Key": API_KEY, "X-Timestamp": ts, "X-Window": "5000",
                "X-Signature": base64.b64encode(key.sign(text.encode())).decode()}

    return headers


def sync_peer(rest):
    """bpx-py's Account.execute_order, else requests + cryptography."""
    if os.environ.get("BPX_PATH"):
        sys.path.append(os.environ["BPX_PATH"])
    try:
        from bpx.account import Account

        account = Account(API_KEY, SECRET, window=5000)
        account.BPX_API_URL = rest + "/"

        def one():
            data = account.execute_order(symbol="SOL_USDC_PERP", side="Bid", order_type="Limit", quantity="0.50",
                                         price="142.25", time_in_force="GTC")
            assert data["status"] == "New", data

        return one, "bpx-py"
    except ImportError:
        import requests

        session = requests.Session()
        headers = signer()

        def one():
            r = session.post(rest + "/api/v1/order", data=json.dumps(ORDER), headers=headers("orderExecute", ORDER))
            assert r.json()["status"] == "New"

        return one, "requests+cryptography"


def async_peer(rest):
    """A hand-written aiohttp + cryptography client; the key is loaded when the session opens."""

    @contextlib.asynccontextmanager
    async def open_peer():
        headers = signer()

        def signed_post():
            return json.dumps(ORDER, separators=(",", ":")), headers("orderExecute", ORDER)

        async with aiohttp_peer(rest + "/api/v1/order", signed_post, lambda data: data["status"] == "New")() as one:
            yield one

    return open_peer


def orders(rest):
    from vorn import BackpackHttpClient

    vorn = BackpackHttpClient(API_KEY, SECRET, base_url=rest)
    peer_one, peer_name = sync_peer(rest)

    def vorn_one():
        status, _, data = vorn.private_request_json("place_order", PARAMS)
        assert status == 200 and data["status"] == "New", data

    signed_orders(N_SYNC, vorn_one, peer_one, peer_name,
                  lambda: vorn.private_request_json_async("place_order", PARAMS), lambda a: a[2]["status"] == "New",
                  async_peer(rest), "aiohttp+cryptography")


def trade_stream(ws_base):
    from vorn import BackpackPublicWebSocketClient

    async def vorn_open():
        client = BackpackPublicWebSocketClient(base_url=ws_base)
        await client.connect()
        await client.subscribe_trades("SOL_USDC")
        return client

    stream("public stream", N_FRAMES, vorn_open, ws_base,
           json.dumps({"method": "SUBSCRIBE", "params": ["trade.SOL_USDC"]}))


def main():
    with host("backpack", "--flood", 0, quiet=True) as (rest, _):
        orders(rest)
    with host("backpack", "--flood", N_FRAMES, quiet=True) as (_, ws_base):
        trade_stream(ws_base)


if __name__ == "__main__":
    main()
