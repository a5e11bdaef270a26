"""Aster: vorn beside a hand-written client, in one run, against the simulated
Aster host running in its own process (tests/sim/aster_server.py).

  1. A signed futures limit order (POST /fapi/v3/order, the form-encoded
     parameters with nonce, user and signer, signed as EIP-712 typed data)
     round trip: sequential synchronous calls with vorn's
     AsterHttpClient.private_request_json beside `requests` + eth-account;
     then 100 concurrent awaitables with private_request_json_async beside
     `aiohttp` + eth-account. Aster publishes no official Python SDK on PyPI,
     so the peer is written here the way the exchange documents the request.
  2. Public stream receive rate: AsterPublicWebSocketClient.recv beside the
     `websockets` client reading the same flood of trade frames.

The host runs with --no-verify: its pure-Python signer recovery would be the
bottleneck (the tests run it with recovery on). Client-side time is the CPU
time of this process per order; wall times are printed beside it. Ratios are
vorn / peer for CPU (below 1: vorn uses less) and peer time / vorn time for
the stream rate (above 1: vorn is faster).
Run: scripts/setup.sh --bench && .venv/bin/python bench/aster_bench.py
"""

import json
import os
import time
from urllib.parse import urlencode

from harness import aiohttp_peer, host, signed_orders, stream

from sim.aster_server import SIGNER_KEY, USER

SIGNER = "0x2c7536e3605d9c16a7a3d7b1898e529396a65c23"
PATH = "/fapi/v3/order"
ORDER = [("symbol", "BTCUSDT"), ("side", "BUY"), ("type", "LIMIT"), ("timeInForce", "GTC"), ("quantity", "0.010"),
         ("price", "25000")]
N_SYNC = int(os.environ.get("ASTER_BENCH_ORDERS", "500"))
N_FRAMES = int(os.environ.get("ASTER_BENCH_FRAMES", "100000"))


def make_signer():
    from eth_account import Account
    from eth_account.messages import encode_typed_data

    account = Account.from_key(SIGNER_KEY)
    last = [0]

    def signed_form():
        nonce = max(time.time_ns() // 1000, last[0] + 1)
        last[0] = nonce
        text = urlencode(ORDER + [("nonce", str(nonce)), ("user", USER), ("signer", SIGNER)])
        typed = {
            "types": {
                "EIP712Domain": [{"name": "name", "type": "string"}, {"name": "version", "type": "string"},
                                 {"name": "chainId", "type": "uint256"},
                                 {"name": "verifyingContract", "type": "address"}],
                "Message": [{"name": "msg", "type": "string"}],
            },
            "primaryType": "Message",
            "domain": {"name": "AsterSignTransaction", "version": "1", "chainId": 1666,
                       "verifyingContract": "0x0000000000000000000000000000000000000000"},
            "message": {"msg": text},
        }
        signature = account.sign_message(encode_typed_data(full_message=typed)).signature.hex()
        if not signature.startswith("0x"):
            signature = "0x" + signature
        return text + "&signature=" + signature, {"Content-Type": "application/x-www-form-urlencoded"}

    return signed_form


def orders(rest):
    import requests

    from vorn import AsterHttpClient

    vorn = AsterHttpClient(user_address=USER, signer_address=SIGNER, private_key=SIGNER_KEY, spot_base_url=rest,
                           futures_base_url=rest)
    signed_form = make_signer()
    session = requests.Session()

    def ok(data):
        return data.get("status") == "NEW"

    def vorn_one():
        status, _, data = vorn.private_request_json("place_futures_order", ORDER)
        assert status == 200 and ok(data), data

    def peer_one():
        body, headers = signed_form()
        data = session.post(rest + PATH, data=body, headers=headers).json()
        assert ok(data), data

    signed_orders(N_SYNC, vorn_one, peer_one, "requests+eth-account",
                  lambda: vorn.private_request_json_async("place_futures_order", ORDER), lambda a: ok(a[2]),
                  aiohttp_peer(rest + PATH, signed_form, ok), "aiohttp+eth-account")


def trade_stream(ws_url):
    from vorn import AsterPublicWebSocketClient

    async def vorn_open():
        client = AsterPublicWebSocketClient(timeout=10.0, base_url=ws_url)
        await client.connect()
        await client.subscribe(["btcusdt@aggTrade"])
        return client

    stream("aggTrade stream", N_FRAMES, vorn_open, ws_url,
           json.dumps({"method": "SUBSCRIBE", "params": ["btcusdt@aggTrade"], "id": 1}))


def main():
    with host("aster", "--no-verify", "--flood", N_FRAMES + 1) as (rest, ws_url):
        orders(rest)
        trade_stream(ws_url)


if __name__ == "__main__":
    main()
