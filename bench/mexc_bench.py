"""MEXC through vorn beside a hand-written requests + hmac client (and pymexc,
MEXC's community Python client, when it is installed), against the simulated
host (tests/sim/mexc_server.py) in a child process.

1. A signed spot order round trip: private_request_json("place_spot_limit_buy_order")
   beside a requests.Session that builds, signs (HMAC-SHA256 of the query) and
   sends the same POST /api/v3/order, sequential; then 100 concurrent orders
   (vorn's awaitables on one event loop, the requests client on 100 threads,
   one session per thread). Client CPU per order: the host runs in another
   process, so its time is not counted.
2. Public stream receive rate: frames per second through vorn's
   MexcPublicWebSocketClient.recv beside a plain `websockets` client reading
   the same flood.

Run: scripts/setup.sh --bench && .venv/bin/python bench/mexc_bench.py
"""

import hashlib
import hmac
import json
import os
import time
from urllib.parse import urlencode

from harness import (best, drain, per_order, per_thread, spot_orders_and_stream, threaded_batch, vorn_round_trips,
                     websockets_drain)
from sim.mexc_server import API_KEY, API_SECRET

N = int(os.environ.get("MEXC_BENCH_ORDERS", "300"))
FRAMES = int(os.environ.get("MEXC_BENCH_FRAMES", "200000"))
CHANNEL = "spot@public.aggre.deals.v3.api.pb@100ms@BTCUSDT"


def requests_client(rest):
    import requests

    session = requests.Session()

    def place():
        params = [("symbol", "BTCUSDT"), ("side", "BUY"), ("type", "LIMIT"), ("quantity", "0.001"),
                  ("price", "65432.1"), ("timestamp", str(int(time.time() * 1000)))]
        query = urlencode(params)
        signature = hmac.new(API_SECRET.encode(), query.encode(), hashlib.sha256).hexdigest()
        r = session.post(f"{rest}/api/v3/order?{query}&signature={signature}",
                         headers={"X-MEXC-APIKEY": API_KEY, "Content-Type": "application/json"})
        data = r.json()
        assert data["orderId"], data

    return place


def round_trips(rest):
    from vorn import MexcHttpClient

    client = MexcHttpClient(API_KEY, API_SECRET, base_url=rest, contract_base_url=rest)
    params = [("symbol", "BTCUSDT"), ("quantity", "0.001"), ("price", "65432.1")]
    seq, conc = ({"vorn": rows} for rows in vorn_round_trips(client, "place_spot_limit_buy_order", params,
                                                              lambda data: data["orderId"], N))
    try:
        seq["requests + hmac POST /api/v3/order"] = best(requests_client(rest), N)
        conc["requests + hmac (100 threads)"] = threaded_batch(per_thread(lambda: requests_client(rest)))
    except ImportError:
        print("requests is not installed (scripts/setup.sh --bench); skipping it")
    try:
        from pymexc import spot

        sdk = spot.HTTP(api_key=API_KEY, api_secret=API_SECRET)
        sdk.base_url = rest

        def sdk_one():
            data = sdk.order(symbol="BTCUSDT", side="BUY", order_type="LIMIT", quantity=0.001, price=65432.1)
            assert data["orderId"], data

        seq["pymexc spot order"] = best(sdk_one, N)
    except Exception as exc:  # not installed, or an SDK that cannot be pointed at the host
        print(f"pymexc skipped: {exc!r}")
    return seq, per_order(conc)


async def receive_rates(ws_url):
    from vorn import MexcPublicWebSocketClient

    rates = {}
    client = MexcPublicWebSocketClient(timeout=10.0, base_url=ws_url + "/ws")
    await client.connect()
    await client.subscribe([CHANNEL])
    await client.recv()  # the acknowledgement
    await client.recv()  # the binary push; the flood follows
    rates["vorn recv"] = await drain(client.recv, FRAMES)
    await client.close()

    rates["websockets recv"] = await websockets_drain(
        ws_url + "/ws", json.dumps({"method": "SUBSCRIPTION", "params": [CHANNEL]}), FRAMES, skip=2)
    return rates


def main():
    spot_orders_and_stream("mexc", FRAMES, round_trips, receive_rates, "vorn CPU / peer CPU")


if __name__ == "__main__":
    main()
