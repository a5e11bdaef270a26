"""vorn's HTTP client beside its peers on one local server, in one run.

Prints ratios (vorn time / peer time: below 1 means vorn is faster):
  - JSON to Python for a ~5 MB exchange-like body (conversion only: the time
    of request_json minus request, against orjson.loads and json.loads on the
    same bytes);
  - sequential synchronous GETs against httpx and requests;
  - keep-alive GETs, client CPU per request, against pycurl (one reused
    handle) with the server in another process, several rounds;
  - 200-concurrent asynchronous GETs against aiohttp;
  - resident memory after many requests on one client;
  - one wide JSON object (many members) through an exchange client's named
    request, in object members per second, against json.loads on the same
    bytes (the rate stays flat as the object grows when reading is linear;
    the vorn time is the whole call, request and answer).
Run: scripts/setup.sh --bench && .venv/bin/python bench/http_client.py
     (.venv/bin/python bench/http_client.py objects: the last line alone)
"""

import asyncio
import json
import os
import resource
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests"))

import aiohttp  # noqa: E402
import httpx  # noqa: E402
import orjson  # noqa: E402
import requests  # noqa: E402

from sim.http_server import LocalHttpServer  # noqa: E402
from vorn import HttpClient  # noqa: E402


def best(fn, rounds=5):
    times = []
    for _ in range(rounds):
        t = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t)
    return min(times)


def exchange_like_body(target_bytes=5_000_000):
    rows, i = [], 0
    while True:
        rows.append({"symbol": f"SYM{i % 500}USDT", "price": f"{1000 + i * 0.01:.2f}", "qty": 0.001 * (i % 97),
                     "id": 10_000_000_000 + i, "isBuyer": bool(i % 2), "time": 1_700_000_000_000 + i,
                     "levels": [[f"{99.5 + j:.1f}", f"{j * 1.5:.3f}"] for j in range(3)]})
        i += 1
        if i % 1000 == 0 and len(json.dumps(rows)) >= target_bytes:
            return json.dumps({"code": 0, "data": rows}).encode()


def rss_mb():
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024


def keepalive_cpu(n=2000, rounds=5):
    """Client CPU per sequential keep-alive GET, vorn against pycurl (one
    reused handle, which keeps its connection), the server in another
    process so that only the client's time counts. Each round times both
    sides; the ratios of the rounds are printed as a range."""
    import io
    import subprocess

    try:
        import pycurl
    except ImportError:
        print("keep-alive GET: pycurl is not installed (scripts/setup.sh --bench), no pycurl row")
        return
    child = subprocess.Popen([sys.executable, os.path.join(os.path.dirname(__file__), "..", "tests", "sim", "http_server.py")],
                             stdout=subprocess.PIPE, text=True)
    try:
        url = f"http://127.0.0.1:{int(child.stdout.readline())}"
        client = HttpClient()
        curl = pycurl.Curl()
        curl.setopt(pycurl.URL, url + "/echo")

        def vorn_get():
            return client.request("GET", url, "/echo")[2]

        def curl_get():
            buf = io.BytesIO()
            curl.setopt(pycurl.WRITEDATA, buf)
            curl.perform()
            return buf.getvalue()

        assert json.loads(vorn_get())["path"] == json.loads(curl_get())["path"] == "/echo"

        def cpu(fn):
            c = time.process_time()
            for _ in range(n):
                fn()
            return (time.process_time() - c) / n

        for fn in (vorn_get, curl_get):
            cpu(fn)  # warm
        ratios = []
        for _ in range(rounds):
            v, p = cpu(vorn_get), cpu(curl_get)
            ratios.append(v / p)
            print(f"keep-alive GET x{n}: vorn {v * 1e6:6.1f} us cpu, pycurl {p * 1e6:6.1f} us cpu, ratio {v / p:.2f}")
        print(f"  ratio vorn/pycurl over {rounds} rounds: {min(ratios):.2f}-{max(ratios):.2f}  (pycurl on "
              f"{pycurl.version.split()[1]})")
        curl.close()
    finally:
        child.kill()


def wide_object_body(members):
    """An OKX answer whose data holds one object of `members` members."""
    data = ",".join(f'"k{i}":"{i}"' for i in range(members))
    return ('{"code":"0","msg":"","data":[{' + data + "}]}").encode()


def wide_objects(sizes=(10_000, 40_000, 100_000)):
    """Members per second of one wide object read through an exchange
    client's named request (OkxHttpClient.public_request_json, the path every
    exchange answer takes) against json.loads of its bytes."""
    from sim.base import Reply
    from sim.okx_server import OkxSim
    from vorn import OkxHttpClient

    with OkxSim() as sim:
        client = OkxHttpClient(timeout=120, base_url=sim.rest_url)
        for members in sizes:
            body = wide_object_body(members)
            sim.record = False
            sim.serve_listings([("GET", "/api/v5/public/time", [], Reply(200, body))])
            rounds = 3 if members <= 40_000 else 1
            t_vorn = best(lambda: client.public_request_json("get_server_time"), rounds)
            t_stdlib = best(lambda: json.loads(body), rounds)
            print(f"wide object, {members} members ({len(body) / 1e6:.1f} MB) through an exchange client: "
                  f"vorn {members / t_vorn:,.0f} members/s, json.loads {members / t_stdlib:,.0f} members/s, "
                  f"ratio vorn/json {t_vorn / t_stdlib:.2f}")


def main():
    if sys.argv[1:] == ["objects"]:
        wide_objects()
        return
    server = LocalHttpServer()
    server.big_body = exchange_like_body()
    server.start()
    url = server.url
    client = HttpClient()
    body = server.big_body

    t_json = best(lambda: client.request_json("GET", url, "/big"))
    t_raw = best(lambda: client.request("GET", url, "/big"))
    vorn_conv = max(t_json - t_raw, 1e-9)
    t_orjson = best(lambda: orjson.loads(body))
    t_stdlib = best(lambda: json.loads(body))
    print(f"JSON to Python, {len(body) / 1e6:.1f} MB: vorn {vorn_conv * 1e3:.1f} ms, orjson {t_orjson * 1e3:.1f} ms, "
          f"json {t_stdlib * 1e3:.1f} ms")
    print(f"  ratio vorn/orjson {vorn_conv / t_orjson:.2f}   vorn/json {vorn_conv / t_stdlib:.2f}")

    n = 1000
    session = requests.Session()
    hx = httpx.Client()
    t_vorn = best(lambda: [client.request("GET", url, "/echo") for _ in range(n)], 3)
    t_requests = best(lambda: [session.get(url + "/echo").content for _ in range(n)], 3)
    t_httpx = best(lambda: [hx.get(url + "/echo").content for _ in range(n)], 3)
    print(f"sequential sync GET x{n}: vorn {n / t_vorn:.0f}/s, requests {n / t_requests:.0f}/s, httpx {n / t_httpx:.0f}/s")
    print(f"  ratio vorn/requests {t_vorn / t_requests:.2f}   vorn/httpx {t_vorn / t_httpx:.2f}")

    async def vorn_async(total=2000, width=200):
        sem = asyncio.Semaphore(width)

        async def one():
            async with sem:
                await client.request_async("GET", url, "/echo")

        await asyncio.gather(*(one() for _ in range(total)))

    async def aiohttp_async(total=2000, width=200):
        sem = asyncio.Semaphore(width)
        async with aiohttp.ClientSession() as s:
            async def one():
                async with sem:
                    async with s.get(url + "/echo") as r:
                        await r.read()

            await asyncio.gather(*(one() for _ in range(total)))

    t_va = best(lambda: asyncio.run(vorn_async()), 3)
    t_aio = best(lambda: asyncio.run(aiohttp_async()), 3)
    print(f"200-concurrent async GET x2000: vorn {2000 / t_va:.0f}/s, aiohttp {2000 / t_aio:.0f}/s")
    print(f"  ratio vorn/aiohttp {t_va / t_aio:.2f}")

    server.stop()

    keepalive_cpu()

    # Memory: the server runs in another process so that only the client's
    # own memory is measured.
    import subprocess

    child = subprocess.Popen([sys.executable, os.path.join(os.path.dirname(__file__), "..", "tests", "sim", "http_server.py")],
                             stdout=subprocess.PIPE, text=True)
    try:
        port = int(child.stdout.readline())
        url = f"http://127.0.0.1:{port}"
        client = HttpClient()
        total = int(os.environ.get("VORN_BENCH_RSS_REQUESTS", "100000"))
        step = total // 5

        async def many(n):
            for _ in range(n // 200):
                await asyncio.gather(*(client.request_async("GET", url, "/echo") for _ in range(200)))

        marks = [rss_mb()]
        for _ in range(5):
            asyncio.run(many(step))
            marks.append(rss_mb())
        print("RSS over " + str(total) + " requests on one client (MB): " + " -> ".join(f"{m:.1f}" for m in marks))
    finally:
        child.kill()

    wide_objects()


if __name__ == "__main__":
    main()
