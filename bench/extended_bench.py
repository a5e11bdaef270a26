"""Extended through vorn beside the exchange's own Starknet SDK
(x10-python-trading-starknet) and its signer (fast-stark-crypto), against the
simulated host (tests/sim/extended_server.py) in a child process.

1. Stark signing of an order hash: the core's signer (bench/extended_sign_bench,
   built with -DVORN_BUILD_BENCH=ON) beside fast-stark-crypto's sign on the
   same key and hashes. Time per signature.
2. Order hash + sign: vorn's sign_order (parameters to the signed LIMIT body,
   no network: the market record and fee come with the call) beside the SDK's
   create_order_object. CPU per order.
3. A signed order round trip: private_request_json("place_order") beside the
   SDK's create_order_object + OrderManagementModule.place_order, sequential,
   then 100 concurrent (vorn's awaitables and the SDK's coroutines on one event
   loop). Client CPU per order: the host runs in another process and does not
   re-verify signatures (its pure-Python check would be the bottleneck; the
   tests run it).
4. Public stream receive rate: frames per second through vorn's recv beside a
   plain `websockets` client reading the same flood.

Run: scripts/setup.sh --bench && .venv/bin/python bench/extended_bench.py [path/to/extended_sign_bench]
"""

import asyncio
import dataclasses
import json
import os
import subprocess
import sys
from datetime import datetime, timedelta, timezone
from decimal import Decimal

from harness import ROOT, best, drain, host, per_order, report, report_rates, vorn_round_trips
from sim.extended_server import API_KEY, MARKETS, PRIVATE_KEY, PUBLIC_KEY, VAULT

N = int(os.environ.get("EXTENDED_BENCH_ORDERS", "300"))
FRAMES = int(os.environ.get("EXTENDED_BENCH_FRAMES", "200000"))
BTC = json.dumps(MARKETS[0])
ORDER = [("market", "BTC-USD"), ("side", "BUY"), ("qty", "0.001"), ("price", "95000.5"), ("fee", "0.0005"),
         ("market_json", BTC)]


def stark_signing(binary):
    rows = {}
    if binary and os.path.exists(binary):
        out = json.loads(subprocess.check_output([binary, "2000"], text=True))
        rows["vorn core sign_message"] = out["stark_sign_ns"] / 1e9
        rows["vorn core build_signed_order (whole body)"] = out["signed_order_ns"] / 1e9
    else:
        print(f"extended_sign_bench not found at {binary!r}; build with -DVORN_BUILD_BENCH=ON")
    try:
        from fast_stark_crypto import sign

        key = int(PRIVATE_KEY, 16)
        hashes = [(i * 0x1234567890ABCDEF1234567) % 2**250 for i in range(1, 65)]
        k = [0]

        def fsc():
            k[0] += 1
            sign(private_key=key, msg_hash=hashes[k[0] % 64])

        rows["fast-stark-crypto sign"] = best(fsc, 1000)[1]
    except ImportError:
        print("fast-stark-crypto is not installed (scripts/setup.sh --bench); skipping it")
    return rows


def sdk_objects():
    from x10.config import MAINNET_CONFIG
    from x10.core.stark_account import StarkPerpetualAccount
    from x10.models.market import MarketModel

    market = MarketModel.model_validate({
        **MARKETS[0], "type": "PERPETUAL", "assetPrecision": 6, "collateralAssetPrecision": 6, "isOffHours": False,
        "tradingHours": "CONTINUOUS",
        "marketStats": {"dailyVolume": "0", "dailyVolumeBase": "0", "dailyPriceChange": "0", "dailyLow": "0",
                        "dailyHigh": "0", "lastPrice": "1", "askPrice": "1", "bidPrice": "1", "markPrice": "1",
                        "indexPrice": "1", "fundingRate": "0", "nextFundingRate": 0, "openInterest": "0",
                        "openInterestBase": "0"},
        "tradingConfig": {"minOrderSize": "0", "minOrderSizeChange": "0", "minPriceChange": "0",
                          "maxMarketOrderValue": "1", "maxLimitOrderValue": "1", "maxPositionValue": "1",
                          "maxLeverage": "1", "maxNumOrders": 1, "limitPriceCap": "1", "limitPriceFloor": "1",
                          "riskFactorConfig": []}})
    account = StarkPerpetualAccount(vault=VAULT, private_key=PRIVATE_KEY, public_key=hex(PUBLIC_KEY), api_key=API_KEY)
    return MAINNET_CONFIG, market, account


def order_signing():
    from vorn import ExtendedHttpClient

    rows = {}
    client = ExtendedHttpClient(API_KEY, PRIVATE_KEY, hex(PUBLIC_KEY), VAULT)

    def vorn_sign():
        status, _, data = client.private_request_json("sign_order", ORDER)
        assert status == 200

    rows["vorn sign_order"] = best(vorn_sign, 2000)[0]
    try:
        from x10.models.order import OrderSide
        from x10.signing.order_object import create_order_object

        config, market, account = sdk_objects()

        def sdk_sign():
            create_order_object(account=account, market=market, amount_of_synthetic=Decimal("0.001"),
                                price=Decimal("95000.5"), side=OrderSide.BUY, taker_fee=Decimal("0.0005"),
                                starknet_domain=config.signing.starknet_domain,
                                expire_time=datetime.now(timezone.utc) + timedelta(hours=1))

        rows["x10 SDK create_order_object"] = best(sdk_sign, 500)[0]
    except ImportError:
        print("x10-python-trading-starknet is not installed (scripts/setup.sh --bench); skipping it")
    return rows


def round_trips(rest):
    from vorn import ExtendedHttpClient

    client = ExtendedHttpClient(API_KEY, PRIVATE_KEY, hex(PUBLIC_KEY), VAULT, base_url=rest)

    seq, conc = ({"vorn": rows} for rows in vorn_round_trips(client, "place_order", ORDER,
                                                              lambda data: data["status"] == "OK", N))
    try:
        from x10.clients.rest.modules.order_management_module import OrderManagementModule
        from x10.models.order import OrderSide
        from x10.signing.order_object import create_order_object

        config, market, account = sdk_objects()
        config = dataclasses.replace(config, endpoints=dataclasses.replace(
            config.endpoints, api_base_url=rest + "/api/v1", api_base_order_management_url=rest + "/api/v1"))

        async def sdk_order(module):
            order = create_order_object(account=account, market=market, amount_of_synthetic=Decimal("0.001"),
                                        price=Decimal("95000.5"), side=OrderSide.BUY, taker_fee=Decimal("0.0005"),
                                        starknet_domain=config.signing.starknet_domain)
            r = await module.place_order(order)
            assert r.data.id == 1001

        loop = asyncio.new_event_loop()
        module = OrderManagementModule(config, api_key=API_KEY)
        seq["x10 SDK place_order"] = best(lambda: loop.run_until_complete(sdk_order(module)), N)

        async def sdk_many():
            await asyncio.gather(*(sdk_order(module) for _ in range(100)))

        conc["x10 SDK place_order (100 coroutines)"] = best(lambda: loop.run_until_complete(sdk_many()), 1)
        loop.run_until_complete(module.close_session())
        loop.close()
    except ImportError:
        pass
    return seq, per_order(conc)


async def receive_rates(ws_base, frames):
    from websockets.asyncio.client import connect

    from vorn import ExtendedPublicWebSocketClient

    rates = {}
    client = ExtendedPublicWebSocketClient(timeout=10.0, base_url=ws_base)
    await client.subscribe_trades("BTC-USD")
    await client.recv()  # the first frame; the flood follows
    rates["vorn recv"] = await drain(client.recv, frames)
    await client.close()

    url = ws_base + "/stream.extended.exchange/v1/publicTrades/BTC-USD"
    async with connect(url, compression=None, max_queue=None, max_size=None) as ws:
        await ws.recv()
        rates["websockets recv"] = await drain(ws.recv, frames)
    return rates


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "bench", "bench", "extended_sign_bench")
    rows = stark_signing(binary)
    print("Stark signing of an order hash (time per signature)")
    for name, secs in rows.items():
        print(f"  {name:50s} {secs * 1e6:10.1f} us")
    if "vorn core sign_message" in rows and "fast-stark-crypto sign" in rows:
        print(f"  vorn / fast-stark-crypto time: {rows['vorn core sign_message'] / rows['fast-stark-crypto sign']:.3f}")

    rows = order_signing()
    print("order hash + sign, parameters to signed body (CPU per order)")
    for name, cpu in rows.items():
        print(f"  {name:50s} {cpu * 1e6:10.1f} us")
    if len(rows) == 2:
        a, b = rows.values()
        print(f"  vorn CPU / SDK CPU: {a / b:.3f}")

    with host("extended", "--flood", 0) as (rest, _):
        seq, conc = round_trips(rest)
    report("signed order round trip, sequential (client CPU / wall per order)", seq, "vorn CPU / SDK CPU")
    report("signed order round trip, 100 concurrent (client CPU / wall per order)", conc, "vorn CPU / SDK CPU")

    with host("extended", "--flood", FRAMES) as (_, ws_base):
        rates = asyncio.run(receive_rates(ws_base, FRAMES))
    report_rates(rates)


if __name__ == "__main__":
    main()
