"""Lighter through vorn beside the exchange's official SDK (lighter-sdk, whose
SignerClient signs through its bundled Go signer library), against the
simulated exchange (tests/sim/lighter_server.py) in a child process.

1. Signing one create-order transaction: vorn's sign_request beside the
   SDK's SignerClient.sign_create_order. CPU per signature.
2. A signed order round trip: private_request_json("create_order") beside
   the SDK's SignerClient.create_order, sequential; then 100 concurrent
   orders (both as awaitables on one event loop). Both are given their
   nonces, so each order is one POST /api/v1/sendTx. Client CPU per order:
   the host runs in another process, so its time is not counted.
3. Public stream receive rate: frames per second through vorn's recv beside
   a plain `websockets` client reading the same flood.

The host runs with --no-verify: its pure-Python Schnorr check would be the
bottleneck (the tests run it with every check on).

Run: scripts/setup.sh --bench && .venv/bin/python bench/lighter_bench.py
"""

import asyncio
import os

from harness import best, drain, host, per_order, report, report_rates

KEY = "0x" + "11" * 40
ACCOUNT, KEY_INDEX = 5, 3
N = int(os.environ.get("LIGHTER_BENCH_ORDERS", "300"))
FRAMES = int(os.environ.get("LIGHTER_BENCH_FRAMES", "200000"))


def start_host(*extra):
    return host("lighter", "--no-verify", "--key", f"{ACCOUNT}:{KEY_INDEX}:{KEY}", *extra)


def order_params(nonce):
    return [("market_index", "1"), ("client_order_index", "7"), ("base_amount", "1000"), ("price", "300000"),
            ("is_ask", "true"), ("order_type", "0"), ("time_in_force", "1"), ("order_expiry", "1900000000000"),
            ("nonce", str(nonce))]


def sdk_client(rest, loop):
    """The SDK's SignerClient, made on `loop` (its HTTP session belongs to a running loop)."""
    try:
        import lighter
    except ImportError:
        print("lighter-sdk is not installed (scripts/setup.sh --bench); skipping it")
        return None

    async def make():
        return lighter.SignerClient(url=rest, account_index=ACCOUNT, api_private_keys={KEY_INDEX: KEY}, chain_id=304)

    return loop.run_until_complete(make())


def signing(rest, loop):
    from vorn import LighterHttpClient

    client = LighterHttpClient(base_url=rest, account_index=ACCOUNT, api_key_index=KEY_INDEX, api_private_key=KEY,
                               chain_id=304)
    nonce = [0]
    rows = {}

    def vorn_sign():
        nonce[0] += 1
        client.sign_request("sign_create_order", order_params(nonce[0]))

    rows["vorn sign_request(sign_create_order)"] = best(vorn_sign, 3000)
    sdk = sdk_client(rest, loop)
    if sdk is not None:
        def sdk_sign():
            nonce[0] += 1
            _, _, _, err = sdk.sign_create_order(1, 7, 1000, 300000, 1, 0, 1, 0, 0, 1900000000000, nonce=nonce[0],
                                                 api_key_index=KEY_INDEX)
            assert err is None, err

        rows["lighter-sdk SignerClient.sign_create_order"] = best(sdk_sign, 3000)
        loop.run_until_complete(sdk.close())
    return rows


def round_trips(rest, loop):
    from vorn import LighterHttpClient

    client = LighterHttpClient(base_url=rest, account_index=ACCOUNT, api_key_index=KEY_INDEX, api_private_key=KEY,
                               chain_id=304)
    nonce = [1000]

    def vorn_one():
        nonce[0] += 1
        status, _, data = client.private_request_json("create_order", order_params(nonce[0]))
        assert data["code"] == 200, data

    seq = {"vorn private_request_json(create_order)": best(vorn_one, N)}

    async def vorn_many(count):
        calls = []
        for _ in range(count):
            nonce[0] += 1
            calls.append(client.private_request_json_async("create_order", order_params(nonce[0])))
        res = await asyncio.gather(*calls)
        assert all(r[2]["code"] == 200 for r in res)

    conc = {"vorn private_request_json_async(create_order)": best(lambda: asyncio.run(vorn_many(100)), 1)}

    sdk = sdk_client(rest, loop)
    if sdk is not None:

        async def sdk_order():
            nonce[0] += 1
            _, resp, err = await sdk.create_order(1, 7, 1000, 300000, True, 0, 1, False, 0, 1900000000000,
                                                  nonce=nonce[0], api_key_index=KEY_INDEX)
            assert err is None and resp.code == 200, err

        seq["lighter-sdk SignerClient.create_order"] = best(lambda: loop.run_until_complete(sdk_order()), N)

        async def sdk_many(count):
            await asyncio.gather(*(sdk_order() for _ in range(count)))

        conc["lighter-sdk SignerClient.create_order"] = best(lambda: loop.run_until_complete(sdk_many(100)), 1)
        loop.run_until_complete(sdk.close())
    return seq, per_order(conc)


async def receive_rates(ws_url, frames):
    from websockets.asyncio.client import connect

    from vorn import LighterPublicWebSocketClient

    rates = {}
    client = LighterPublicWebSocketClient(timeout=10.0, base_url=ws_url)
    await client.connect()
    await client.recv()  # "connected"
    await client.subscribe_trades(0)
    await client.recv()  # the acknowledgement
    rates["vorn recv"] = await drain(client.recv, frames)
    await client.close()

    async with connect(ws_url, compression=None, max_queue=None) as ws:
        await ws.recv()
        await ws.send('{"type":"subscribe","channel":"trade/0"}')
        await ws.recv()
        rates["websockets recv"] = await drain(ws.recv, frames)
    return rates


def main():
    loop = asyncio.new_event_loop()
    try:
        with start_host() as (rest, _):
            report("signing one create-order transaction (per signature)", signing(rest, loop), "vorn CPU / SDK CPU",
                   width=55)
            seq, conc = round_trips(rest, loop)
            report("signed order round trip, sequential (client per order)", seq, "vorn CPU / SDK CPU", width=55)
            report("signed order round trip, 100 concurrent (client per order)", conc, "vorn CPU / SDK CPU",
                   width=55)
    finally:
        loop.close()
    with start_host("--flood", FRAMES) as (_, ws_url):
        report_rates(asyncio.run(receive_rates(ws_url, FRAMES)), width=55)


if __name__ == "__main__":
    main()
