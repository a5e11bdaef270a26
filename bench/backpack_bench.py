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

import asyncio
import base64
import json
import os
import subprocess
import sys
import time

ROOT = os.path.join(os.path.dirname(__file__), "..")
SIM = os.path.join(ROOT, "tests", "sim", "backpack_server.py")
sys.path.insert(0, os.path.join(ROOT, "tests", "sim"))
from backpack_server import API_KEY, SECRET  # noqa: E402

PARAMS = [("symbol", "SOL_USDC_PERP"), ("side", "Bid"), ("orderType", "Limit"), ("quantity", "0.50"),
          ("price", "142.25"), ("timeInForce", "GTC")]
ORDER = dict(PARAMS)
N_SYNC = int(os.environ.get("BACKPACK_BENCH_ORDERS", "1000"))
N_ASYNC = 100
ROUNDS_ASYNC = 10
N_FRAMES = int(os.environ.get("BACKPACK_BENCH_FRAMES", "100000"))


def start_sim(flood=0):
    proc = subprocess.Popen([sys.executable, SIM, "--flood", str(flood)], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True, cwd=os.path.join(ROOT, "tests", "sim"))
    rest, ws = proc.stdout.readline().split()
    return proc, rest, ws


def measure(fn):
    w, c = time.perf_counter(), time.process_time()
    fn()
    return time.perf_counter() - w, time.process_time() - c


def row(name, n, vorn, peer, peer_name):
    (vw, vc), (pw, pc) = vorn, peer
    print(f"{name:<34} vorn {vc / n * 1e6:8.1f} us cpu {vw / n * 1e6:8.1f} us wall | "
          f"{peer_name} {pc / n * 1e6:8.1f} us cpu {pw / n * 1e6:8.1f} us wall | "
          f"cpu ratio {vc / pc:5.3f}  wall ratio {vw / pw:5.3f}")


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


def orders(rest):
    from vorn import BackpackHttpClient

    vorn = BackpackHttpClient(API_KEY, SECRET, base_url=rest)
    peer_one, peer_name = sync_peer(rest)

    def vorn_one():
        status, _, data = vorn.private_request_json("place_order", PARAMS)
        assert status == 200 and data["status"] == "New", data

    for _ in range(20):  # warm both: connections, first-use tables
        vorn_one()
        peer_one()
    v = measure(lambda: [vorn_one() for _ in range(N_SYNC)])
    p = measure(lambda: [peer_one() for _ in range(N_SYNC)])
    row("signed order, sequential sync", N_SYNC, v, p, peer_name)

    async def vorn_async():
        for _ in range(ROUNDS_ASYNC):
            answers = await asyncio.gather(*[vorn.private_request_json_async("place_order", PARAMS)
                                             for _ in range(N_ASYNC)])
            assert all(a[2]["status"] == "New" for a in answers)

    async def peer_async():
        import aiohttp

        headers = signer()
        async with aiohttp.ClientSession(connector=aiohttp.TCPConnector(limit=N_ASYNC)) as session:
            async def one():
                body = json.dumps(ORDER, separators=(",", ":"))
                async with session.post(rest + "/api/v1/order", data=body, headers=headers("orderExecute", ORDER)) as r:
                    data = await r.json()
                    assert data["status"] == "New", data

            await asyncio.gather(*[one() for _ in range(N_ASYNC)])  # warm
            for _ in range(ROUNDS_ASYNC):
                await asyncio.gather(*[one() for _ in range(N_ASYNC)])

    asyncio.run(vorn_async())  # warm
    v = measure(lambda: asyncio.run(vorn_async()))
    p = measure(lambda: asyncio.run(peer_async()))
    row(f"signed order, {N_ASYNC} concurrent async", N_ASYNC * ROUNDS_ASYNC, v, p, "aiohttp+cryptography")


def stream(ws_base):
    import websockets

    from vorn import BackpackPublicWebSocketClient

    subscribe = json.dumps({"method": "SUBSCRIBE", "params": ["trade.SOL_USDC"]})

    async def vorn_run():
        client = BackpackPublicWebSocketClient(base_url=ws_base)
        await client.connect()
        await client.subscribe_trades("SOL_USDC")
        await client.recv()  # the first pushed event
        for _ in range(N_FRAMES):
            await client.recv()
        await client.close()

    async def peer_run():
        async with websockets.connect(ws_base, max_size=None, compression=None) as ws:
            await ws.send(subscribe)
            await ws.recv()
            for _ in range(N_FRAMES):
                await ws.recv()

    v = measure(lambda: asyncio.run(vorn_run()))
    p = measure(lambda: asyncio.run(peer_run()))
    print(f"public stream, {N_FRAMES} frames: vorn {N_FRAMES / v[0]:9.0f} frames/s wall ({v[1]:.2f} s cpu) | "
          f"websockets {N_FRAMES / p[0]:9.0f} frames/s wall ({p[1]:.2f} s cpu) | "
          f"rate ratio {p[0] / v[0]:5.2f}x  client cpu ratio {v[1] / p[1]:5.3f}")


def main():
    proc, rest, _ = start_sim()
    try:
        orders(rest)
    finally:
        proc.terminate()
        proc.wait()
    proc, _, ws_base = start_sim(flood=N_FRAMES)
    try:
        stream(ws_base)
    finally:
        proc.terminate()
        proc.wait()


if __name__ == "__main__":
    main()
