"""Kraken through vorn beside krakenex (a small Python client of Kraken's
spot REST API: requests + hmac), against the simulated host
(tests/sim/kraken_server.py) in a child process.

1. A signed spot order round trip: private_request_json("place_spot_limit_buy_order")
   beside krakenex's query_private("AddOrder"), sequential; then 100
   concurrent orders (vorn's awaitables on one event loop, krakenex on 100
   threads, one API object per thread). Client CPU per order: the host runs
   in another process, so its time is not counted.
2. Public stream receive rate: ticker frames per second through vorn's
   KrakenPublicWebSocketClient.recv beside a plain `websockets` client
   reading the same flood.

Run: scripts/setup.sh --bench && .venv/bin/python bench/kraken_bench.py
"""

import json
import os

from harness import (best, drain, per_order, per_thread, spot_orders_and_stream, threaded_batch, vorn_round_trips,
                     websockets_drain)
from sim.kraken_server import SPOT_KEY, SPOT_SECRET

N = int(os.environ.get("KRAKEN_BENCH_ORDERS", "300"))
FRAMES = int(os.environ.get("KRAKEN_BENCH_FRAMES", "200000"))


def round_trips(rest):
    from vorn import KrakenHttpClient

    client = KrakenHttpClient(SPOT_KEY, SPOT_SECRET, spot_base_url=rest, futures_base_url=rest)
    params = [("product_symbol", "XBTUSD"), ("volume", "0.001"), ("price", "65432.1")]

    seq, conc = ({"vorn": rows} for rows in vorn_round_trips(client, "place_spot_limit_buy_order", params,
                                                              lambda data: data["result"]["txid"], N))
    try:
        import krakenex

        def api():
            a = krakenex.API(SPOT_KEY, SPOT_SECRET)
            a.uri = rest
            return a

        one_api = api()
        data = {"pair": "XBTUSD", "type": "buy", "ordertype": "limit", "volume": "0.001", "price": "65432.1"}

        def sdk_one(a=one_api):
            r = a.query_private("AddOrder", dict(data))
            assert r["result"]["txid"], r

        seq["krakenex query_private AddOrder"] = best(sdk_one, N)
        def own_api():
            a = api()
            return lambda: sdk_one(a)

        conc["krakenex AddOrder (100 threads)"] = threaded_batch(per_thread(own_api))
    except ImportError:
        print("krakenex is not installed (scripts/setup.sh --bench); skipping it")
    return seq, per_order(conc)


async def receive_rates(ws_url):
    from vorn import KrakenPublicWebSocketClient

    rates = {}
    client = KrakenPublicWebSocketClient(timeout=10.0, base_url=ws_url + "/v2")
    await client.connect()
    await client.subscribe_ticker("BTC/USD")
    await client.recv()  # the acknowledgement; the flood follows
    rates["vorn recv"] = await drain(client.recv, FRAMES)
    await client.close()

    rates["websockets recv"] = await websockets_drain(
        ws_url + "/v2",
        json.dumps({"method": "subscribe", "params": {"channel": "ticker", "symbol": ["BTC/USD"]}, "req_id": 1}),
        FRAMES)
    return rates


def main():
    spot_orders_and_stream("kraken", FRAMES, round_trips, receive_rates, "vorn CPU / krakenex CPU")


if __name__ == "__main__":
    main()
