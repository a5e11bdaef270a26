"""Hyperliquid through vorn beside the exchange's official SDK
(hyperliquid-python-sdk), against the simulated host
(tests/sim/hyperliquid_server.py) in a child process.

1. L1 signing of one order action: vorn's sign_order (normalise, MessagePack,
   Keccak, EIP-712, secp256k1, envelope text) beside the SDK's
   order_request_to_order_wire + sign_l1_action. CPU per signature.
2. A signed order round trip: private_request_json("place_order") beside the
   SDK's Exchange.order, sequential; then 100 concurrent orders (vorn's
   awaitables on one event loop, the SDK on 100 threads). Client CPU per
   order: the host runs in another process, so its time is not counted.
3. Public stream receive rate: frames per second through vorn's recv beside
   a plain `websockets` client reading the same flood.

The host runs with --no-verify: its pure-Python signer recovery would be the
bottleneck (the tests run it with recovery on). Client CPU time is compared.

Run: scripts/setup.sh --bench && .venv/bin/python bench/hyperliquid_bench.py
"""

import asyncio
import json
import os

from harness import best, drain, host, per_order, report, report_rates, threaded_batch, vorn_round_trips

KEY = "0x4c0883a69102937d6231471b5dbb6204fe5129617082792ae468d01a3f362318"
WALLET = "0x2c7536e3605d9c16a7a3d7b1898e529396a65c23"
N = int(os.environ.get("HL_BENCH_ORDERS", "200"))
ORDERS = json.dumps([{"a": 0, "b": True, "p": "65432.1", "s": "0.001", "r": False, "t": {"limit": {"tif": "Gtc"}}}])


def signing():
    from vorn import HyperliquidPrivateWebSocketClient

    rows = {}
    nonce = [1700000000000]

    def vorn_sign():
        nonce[0] += 1
        HyperliquidPrivateWebSocketClient.sign_order(ORDERS, "na", nonce[0], KEY)

    rows["vorn sign_order"] = best(vorn_sign, 2000)
    try:
        import eth_account
        from hyperliquid.utils.signing import order_request_to_order_wire, order_wires_to_order_action, sign_l1_action

        wallet = eth_account.Account.from_key(KEY)

        def sdk_sign():
            nonce[0] += 1
            wire = order_request_to_order_wire({"coin": "BTC", "is_buy": True, "sz": 0.001, "limit_px": 65432.1,
                                                "order_type": {"limit": {"tif": "Gtc"}}, "reduce_only": False}, 0)
            sign_l1_action(wallet, order_wires_to_order_action([wire]), None, nonce[0], None, True)

        rows["hyperliquid-python-sdk sign_l1_action"] = best(sdk_sign, 200)
    except ImportError:
        print("hyperliquid-python-sdk is not installed (scripts/setup.sh --bench); skipping it")
    return rows


def round_trips(rest):
    from vorn import HyperliquidHttpClient

    client = HyperliquidHttpClient(wallet_address=WALLET, private_key=KEY, endpoint=rest)
    params = [("product_symbol", '["BTC",0]'), ("isBuy", "true"), ("price", "65432.1"), ("size", "0.001"),
              ("reduceOnly", "false"), ("tif", "Gtc")]

    seq, conc = ({"vorn": rows} for rows in vorn_round_trips(client, "place_order", params,
                                                              lambda data: data["status"] == "ok", N))
    try:
        import eth_account
        from hyperliquid.exchange import Exchange

        meta = {"universe": [{"name": "BTC", "szDecimals": 5}, {"name": "ETH", "szDecimals": 4}]}
        spot_meta = {"universe": [], "tokens": []}
        ex = Exchange(eth_account.Account.from_key(KEY), base_url=rest, meta=meta, spot_meta=spot_meta, perp_dexs=[""])

        def sdk_one():
            r = ex.order("BTC", True, 0.001, 65432.1, {"limit": {"tif": "Gtc"}})
            assert r["status"] == "ok", r

        seq["hyperliquid-python-sdk Exchange.order"] = best(sdk_one, N)
        conc["hyperliquid-python-sdk Exchange.order (100 threads)"] = threaded_batch(sdk_one)
    except ImportError:
        pass
    return seq, per_order(conc)


async def receive_rates(ws_url, frames=200000):
    from websockets.asyncio.client import connect

    from vorn import HyperliquidPublicWebSocketClient

    rates = {}
    sub = '{"method":"subscribe","subscription":{"type":"trades","coin":"BTC"}}'

    client = HyperliquidPublicWebSocketClient(timeout=10.0, base_url=ws_url)
    await client.connect()
    await client.subscribe_trades("BTC")
    await client.recv()
    async with connect(ws_url, compression=None, max_queue=None) as control:
        await control.send(json.dumps({"method": "flood", "n": frames}))
        rates["vorn recv"] = await drain(client.recv, frames)
    await client.close()

    async with connect(ws_url, compression=None, max_queue=None) as ws:
        await ws.send(sub)
        await ws.recv()
        async with connect(ws_url, compression=None) as control:
            await control.send(json.dumps({"method": "flood", "n": frames}))
            rates["websockets recv"] = await drain(ws.recv, frames)
    return rates


def main():
    with host("hyperliquid", "--no-verify") as (rest, ws_url):
        print("L1 signing of one order (CPU per signature)")
        sign = signing()
        for name, (cpu, _) in sign.items():
            print(f"  {name:50s} {cpu * 1e6:10.1f} us")
        if len(sign) == 2:
            a, b = sign.values()
            print(f"  ratio SDK / vorn: {b[0] / a[0]:.0f}x")

        seq, conc = round_trips(rest)
        report("signed order round trip, sequential (client CPU / wall per order)", seq, "vorn CPU / SDK CPU")
        report("signed order round trip, 100 concurrent (client CPU / wall per order)", conc, "vorn CPU / SDK CPU")
        report_rates(asyncio.run(receive_rates(ws_url)))


if __name__ == "__main__":
    main()
