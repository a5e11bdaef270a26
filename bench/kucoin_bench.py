"""KuCoin through vorn beside the exchange's official SDK (kucoin-universal-sdk),
against the simulated KuCoin host (tests/sim/kucoin_server.py) in a child
process.

1. A signed spot order round trip: private_request_json("place_spot_order")
   beside the SDK's spot OrderAPI.add_order, sequential; then 100 concurrent
   orders (vorn's awaitables on one event loop, the SDK on 100 threads).
   Client CPU per order: the host runs in another process, so its time and
   the loopback wait are not counted. Wall time per order is printed too.
2. Public stream receive rate: frames per second through vorn's classic
   public socket (bullet token, connect, subscribe, recv) beside a plain
   `websockets` client doing the same steps, both reading a flood of ticker
   messages that the host writes pre-built in large batches.

Libraries that put many exchanges behind one interface are not used.
Run: scripts/setup.sh --bench && .venv/bin/python bench/kucoin_bench.py
"""

import asyncio
import json
import os
import urllib.request

from harness import best, drain, host, per_order, report, report_rates, threaded_batch, vorn_round_trips
from sim.kucoin_server import KEY, PASSPHRASE, SECRET

N = int(os.environ.get("KUCOIN_BENCH_ORDERS", "300"))
FRAMES = int(os.environ.get("KUCOIN_BENCH_FRAMES", "200000"))


PARAMS = [("symbol", "BTC-USDT"), ("side", "buy"), ("type", "limit"), ("price", "67523.1"), ("size", "0.0001"),
          ("clientOid", "bench-1")]


def round_trips(rest):
    from vorn import KucoinHttpClient

    client = KucoinHttpClient(KEY, SECRET, PASSPHRASE, spot_base_url=rest, futures_base_url=rest + "/futures")

    seq, conc = ({"vorn": rows} for rows in vorn_round_trips(client, "place_spot_order", PARAMS,
                                                              lambda data: data["code"] == "200000", N))
    try:
        from kucoin_universal_sdk.api import DefaultClient
        from kucoin_universal_sdk.generate.spot.order.model_add_order_req import AddOrderReq, AddOrderReqBuilder
        from kucoin_universal_sdk.model.client_option import ClientOptionBuilder
        from kucoin_universal_sdk.model.transport_option import TransportOptionBuilder

        option = (ClientOptionBuilder().set_key(KEY).set_secret(SECRET).set_passphrase(PASSPHRASE)
                  .set_spot_endpoint(rest).set_futures_endpoint(rest + "/futures").set_broker_endpoint(rest + "/broker")
                  .set_transport_option(TransportOptionBuilder().set_max_pool_size(128).build()).build())
        api = DefaultClient(option).rest_service().get_spot_service().get_order_api()

        def sdk_one():
            req = (AddOrderReqBuilder().set_client_oid("bench-1").set_side(AddOrderReq.SideEnum.BUY)
                   .set_symbol("BTC-USDT").set_type(AddOrderReq.TypeEnum.LIMIT).set_price("67523.1")
                   .set_size("0.0001").build())
            resp = api.add_order(req)
            assert resp.order_id, resp

        seq["kucoin-universal-sdk add_order"] = best(sdk_one, N)
        conc["kucoin-universal-sdk add_order (100 threads)"] = threaded_batch(sdk_one)
    except ImportError:
        print("kucoin-universal-sdk is not installed (scripts/setup.sh --bench); skipping it")
    return seq, per_order(conc)


async def receive_rates(rest):
    from websockets.asyncio.client import connect

    from vorn import KucoinPublicWebSocketClient

    rates = {}
    client = KucoinPublicWebSocketClient(timeout=10.0, spot_http_base_url=rest, futures_http_base_url=rest)
    await client.connect()
    await client.recv()  # welcome

    async def vorn_subscribe():
        await client.subscribe_ticker("BTC-USDT")
        await client.recv()  # ack

    rates["vorn recv"] = await drain(client.recv, FRAMES, vorn_subscribe)
    await client.close()

    request = urllib.request.Request(rest + "/api/v1/bullet-public", data=b"", method="POST",
                                     headers={"Content-Type": "application/json"})
    answer = json.loads(urllib.request.urlopen(request).read())["data"]
    url = answer["instanceServers"][0]["endpoint"] + "?token=" + answer["token"] + "&connectId=vorn-peer-1"
    async with connect(url, compression=None, max_queue=None, max_size=None) as ws:
        await ws.recv()

        async def peer_subscribe():
            await ws.send(json.dumps({"id": "peer-2", "type": "subscribe", "topic": "/market/ticker:BTC-USDT",
                                      "privateChannel": False, "response": True}))
            await ws.recv()

        rates["websockets recv"] = await drain(ws.recv, FRAMES, peer_subscribe)
    return rates


def main():
    with host("kucoin", "--flood", FRAMES) as (rest, _):
        seq, conc = round_trips(rest)
        report("signed spot order round trip, sequential (client CPU / wall per order)", seq, "vorn CPU / SDK CPU")
        report("signed spot order round trip, 100 concurrent (client CPU / wall per order)", conc, "vorn CPU / SDK CPU")
        report_rates(asyncio.run(receive_rates(rest)))


if __name__ == "__main__":
    main()
