"""A signed OKX order round trip through vorn beside single-exchange peers,
against the simulated OKX host (tests/sim/okx_server.py) in a child process.

Client-side time is the CPU time of this process (all its threads) per
order: the host runs elsewhere, so its time and the loopback wait are not
counted. Wall time per order is printed too.

Peers: the exchange's official SDK (python-okx, TradeAPI.place_order, which
signs and sends through httpx) and a hand-written requests + hmac signer for
the same endpoint. Libraries that put many exchanges behind one interface are
not used.

Also: an order over the private socket (send_operation, then recv of the
acknowledgement) beside a hand-written `websockets` client doing the same.

Run: scripts/setup.sh --bench && .venv/bin/python bench/okx_order_bench.py
"""

import asyncio
import base64
import datetime
import hashlib
import hmac
import json
import os
import time

from harness import best, host

KEY, SECRET, PASSPHRASE = "sim-key", "sim-secret", "sim-pass"
N = int(os.environ.get("OKX_BENCH_ORDERS", "300"))
ROUNDS = 3


def measure(fn):
    """Best per-order (cpu, wall) over ROUNDS rounds of N orders."""
    return best(fn, N, ROUNDS)


def vorn_rest(rest):
    from vorn._native import OkxHttpClient

    client = OkxHttpClient(KEY, SECRET, PASSPHRASE, flag="1", base_url=rest)
    params = [("product_symbol", "BTC-USDT-SPOT"), ("tdMode", "cash"), ("side", "buy"), ("ordType", "limit"),
              ("px", "30000.5"), ("sz", "0.01")]

    def one():
        status, _, data = client.private_request_json("place_order", params)
        assert status == 200 and data["code"] == "0"

    return one


def python_okx_rest(rest):
    import okx.Trade as Trade

    api = Trade.TradeAPI(KEY, SECRET, PASSPHRASE, False, "1", domain=rest)

    def one():
        data = api.place_order(instId="BTC-USDT", tdMode="cash", side="buy", ordType="limit", px="30000.5", sz="0.01")
        assert data["code"] == "0", data

    return one


def requests_rest(rest):
    import requests

    session = requests.Session()
    path = "/api/v5/trade/order"

    def one():
        body = json.dumps({"instId": "BTC-USDT", "tdMode": "cash", "side": "buy", "ordType": "limit",
                           "px": "30000.5", "sz": "0.01"})
        ts = datetime.datetime.now(datetime.timezone.utc).isoformat(timespec="milliseconds").replace("+00:00", "Z")
        sign = base64.b64encode(hmac.new(SECRET.encode(), (ts + "POST" + path + body).encode(), hashlib.sha256).digest())
        headers = {"Content-Type": "application/json", "OK-ACCESS-KEY": KEY, "OK-ACCESS-SIGN": sign.decode(),
                   "OK-ACCESS-TIMESTAMP": ts, "OK-ACCESS-PASSPHRASE": PASSPHRASE, "x-simulated-trading": "1"}
        r = session.post(rest + path, data=body, headers=headers)
        assert r.json()["code"] == "0"

    return one


async def ws_orders(ws_base, n):
    """(cpu, wall) per order over the private socket: vorn, then websockets."""
    from websockets.asyncio.client import connect

    from vorn._native import OkxPrivateWebSocketClient

    order = '[{"instId":"BTC-USDT","tdMode":"cash","side":"buy","ordType":"limit","px":"30000.5","sz":"0.01"}]'
    results = {}

    client = OkxPrivateWebSocketClient(KEY, SECRET, PASSPHRASE, base_url=ws_base + "/ws/v5/private")
    await client.connect()

    async def vorn_run(count):
        for i in range(count):
            await client.send_operation(str(i + 1), "order", order)
            await client.recv()

    async with connect(ws_base + "/ws/v5/private", compression=None) as ws:
        ts = str(int(time.time()))
        sign = base64.b64encode(hmac.new(SECRET.encode(), (ts + "GET/users/self/verify").encode(), hashlib.sha256).digest())
        await ws.send(json.dumps({"op": "login", "args": [{"apiKey": KEY, "passphrase": PASSPHRASE, "timestamp": ts,
                                                           "sign": sign.decode()}]}))
        await ws.recv()

        async def peer_run(count):
            for i in range(count):
                await ws.send(json.dumps({"id": str(i + 1), "op": "order", "args": json.loads(order)}))
                await ws.recv()

        for name, run in (("vorn", vorn_run), ("websockets", peer_run)):
            await run(10)
            best_cpu = best_wall = float("inf")
            for _ in range(ROUNDS):
                c, w = time.process_time(), time.perf_counter()
                await run(n)
                best_cpu = min(best_cpu, (time.process_time() - c) / n)
                best_wall = min(best_wall, (time.perf_counter() - w) / n)
            results[name] = (best_cpu, best_wall)
    await client.close()
    return results


def main():
    with host("okx") as (rest, ws_base):
        rows = {"vorn": measure(vorn_rest(rest))}
        try:
            rows["python-okx (official SDK)"] = measure(python_okx_rest(rest))
        except ImportError:
            print("python-okx is not installed (scripts/setup.sh --bench); skipping it")
        rows["requests + hmac"] = measure(requests_rest(rest))
        print(f"signed REST order round trip, {N} orders x {ROUNDS} rounds, best round")
        base_cpu, base_wall = rows["vorn"]
        for name, (cpu, wall) in rows.items():
            print(f"  {name:28s} client CPU {cpu * 1e6:8.1f} us/order   wall {wall * 1e6:8.1f} us/order"
                  f"   vorn/peer CPU {base_cpu / cpu:6.3f}")
        ws = asyncio.run(ws_orders(ws_base, N))
        print("order over the private socket (send + acknowledgement)")
        base_cpu = ws["vorn"][0]
        for name, (cpu, wall) in ws.items():
            print(f"  {name:28s} client CPU {cpu * 1e6:8.1f} us/order   wall {wall * 1e6:8.1f} us/order"
                  f"   vorn/peer CPU {base_cpu / cpu:6.3f}")


if __name__ == "__main__":
    main()
