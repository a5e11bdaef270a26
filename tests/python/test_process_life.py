"""The process around the module: exit with work in flight, signals during a
synchronous call, and fork(). Each case runs in a child interpreter with a
bounded wait."""

import os
import signal
import subprocess
import sys
import textwrap

import pytest

TESTS = os.path.join(os.path.dirname(__file__), "..")


def run_script(code, timeout=60):
    """Runs `code` in a fresh interpreter that can import the simulators."""
    prelude = f"import sys; sys.path.insert(0, {TESTS!r})\n"
    return subprocess.run([sys.executable, "-c", prelude + textwrap.dedent(code)], capture_output=True, text=True,
                          timeout=timeout)


# ---------------------------------------------------------------------------
# Exit with work in flight: the status is Python's own, never an abort.

# Keeps the interpreter finalising for a while once the globals defined before
# it are gone, so that work still in flight ends during the finalisation.
SLOW_EXIT = """
import time
class SlowExit:
    sleep = staticmethod(time.sleep)
    def __del__(self):
        self.sleep(2)
slow_exit = SlowExit()
"""

EXIT_CASES = {
    "sync requests in daemon threads": (
        """
        import threading, time
        from vorn._native import HttpClient
        client = HttpClient()
        def hammer():
            while True:
                client.request("GET", URL, "/echo")
        for _ in range(8):
            threading.Thread(target=hammer, daemon=True).start()
        time.sleep(0.5)
        SLOW_EXIT
        """,
        0,
    ),
    "async requests cancelled by Ctrl-C under asyncio.run": (
        """
        import asyncio, os, signal
        from vorn._native import HttpClient
        async def main():
            client = HttpClient()
            tasks = [asyncio.ensure_future(client.request_async("GET", URL, "/hold")) for _ in range(200)]
            await asyncio.sleep(0.3)
            os.kill(os.getpid(), signal.SIGINT)
            await asyncio.gather(*tasks)
        SLOW_EXIT
        asyncio.run(main())
        """,
        -signal.SIGINT,
    ),
    "pending socket receives": (
        """
        import asyncio
        from sim.binance_server import BinanceSim
        from vorn._native import BinancePublicWebSocketClient
        async def main(sim):
            clients = [BinancePublicWebSocketClient(1.0, sim.ws_url + "/ws") for _ in range(10)]
            for c in clients:
                await c.connect()
            for c in clients:
                for _ in range(10):
                    asyncio.ensure_future(c.recv())
            await asyncio.sleep(0.3)
        sim = BinanceSim().start()
        loop = asyncio.new_event_loop()
        loop.run_until_complete(main(sim))
        loop.close()  # the receives are still out, until their time-out
        SLOW_EXIT
        """,
        0,
    ),
    "async requests left pending by an exception out of asyncio.run": (
        """
        import asyncio
        from vorn._native import HttpClient
        pending = []
        async def main():
            client = HttpClient()
            for _ in range(200):
                pending.append(client.request_async("GET", URL, "/slow-head"))
            await asyncio.sleep(0.3)
            raise RuntimeError("out of main")
        SLOW_EXIT
        asyncio.run(main())
        """,
        1,
    ),
}


@pytest.mark.parametrize("case", list(EXIT_CASES))
def test_exit_with_work_in_flight_is_clean(server, case):
    code, status = EXIT_CASES[case]
    server.stall_seconds = 1
    script = textwrap.dedent(code).replace("SLOW_EXIT", SLOW_EXIT)
    out = run_script(f"URL = {server.url!r}\n" + script)
    assert out.returncode == status, out.stderr[-2000:]
    assert "terminate called" not in out.stderr


# ---------------------------------------------------------------------------
# A signal during a synchronous call is handled as time.sleep would handle
# it: at once, and the call raises what the handler raised.

SIGNAL_SCRIPT = """
import os, signal, threading, time
from vorn._native import HttpClient
HANDLER
client = HttpClient(timeout=60)
threading.Timer(0.5, os.kill, (os.getpid(), signal.SIGINT)).start()
started = time.monotonic()
try:
    status = client.request("GET", URL, PATH)[0]
    outcome = f"status {status}"
except BaseException as e:
    outcome = f"{type(e).__name__}: {e}"
print(outcome)
print(round(time.monotonic() - started, 1))
print(client.request("GET", URL, "/echo")[0])
"""


@pytest.mark.parametrize(
    "handler, path, outcome, at_once",
    [
        ("", "/hold", "KeyboardInterrupt: ", True),
        (
            "def handler(*_):\n    raise ValueError('from the handler')\nsignal.signal(signal.SIGINT, handler)",
            "/hold",
            "ValueError: from the handler",
            True,
        ),
        # A handler that returns lets the call go on to its end.
        ("signal.signal(signal.SIGINT, lambda *_: None)", "/slow-head", "status 200", False),
    ],
)
def test_signal_during_a_synchronous_request(server, handler, path, outcome, at_once):
    # The signal comes after 0.5 s; a call that waits for the server takes the
    # whole stall. The margin between the two is wide for a loaded machine.
    server.stall_seconds = 4
    script = SIGNAL_SCRIPT.replace("HANDLER", handler).replace("PATH", repr(path))
    out = run_script(f"URL = {server.url!r}\n" + script)
    assert out.returncode == 0, out.stderr[-2000:]
    lines = out.stdout.split("\n")
    assert lines[0] == outcome
    assert (float(lines[1]) < 3.0) == at_once
    assert lines[2] == "200"  # the client goes on
    if at_once:
        # The request was cancelled: its connection closed long before the
        # server would have answered.
        assert server.client_closed.wait(3)


# ---------------------------------------------------------------------------
# fork(): the child gets working runtimes, whichever client it uses; the
# parent is unaffected.

FORK_SCRIPT = """
import asyncio, json, os, time
from sim.binance_server import BinanceSim
from vorn._native import BinancePublicWebSocketClient, BinanceWebSocketApiClient, HttpClient
used, unused = HttpClient(timeout=5), HttpClient(timeout=5)
assert used.request_json("GET", URL, "/echo/parent")[0] == 200
sim = BinanceSim().start()
public = BinancePublicWebSocketClient(5.0, sim.ws_url + "/ws")
api = BinanceWebSocketApiClient(base_url=sim.ws_url + "/ws-api/v3", timeout=5.0)

async def open_sockets():
    await public.connect()
    await api.connect()
    assert await api.request("ping", "{}") == 1
    assert json.loads(await api.recv())["id"] == 1

asyncio.run(open_sockets())

async def sockets():
    # Sockets opened before the fork are the parent's: the child finds them
    # closed and opens its own.
    seen = []
    for op in (public.recv, lambda: api.request("ping", "{}")):
        try:
            seen.append(await op())
        except Exception as e:
            seen.append(f"{type(e).__name__}: {e}")
    await public.connect()
    seen.append(await public.subscribe(["btcusdt@trade"]))
    seen.append(json.loads(await public.recv()))
    await api.connect()
    seen.append(await api.request("ping", "{}"))
    return seen

def in_child():
    async def awaited(client):
        return (await client.request_json_async("GET", URL, "/echo/child-async"))[0]
    return [used.request_json("GET", URL, "/echo/child-used")[0],
            unused.request_json("GET", URL, "/echo/child-unused")[0],
            HttpClient(timeout=5).request_json("GET", URL, "/echo/child-new")[0],
            asyncio.run(awaited(used))] + asyncio.run(sockets())

pid = os.fork()
if pid == 0:
    try:
        print(in_child(), flush=True)
    finally:
        os._exit(0)
deadline = time.monotonic() + 30
while True:
    done, status = os.waitpid(pid, os.WNOHANG)
    if done or time.monotonic() > deadline:
        break
    time.sleep(0.05)
if not done:
    os.kill(pid, 9)
    raise SystemExit("the child hung")
print(os.waitstatus_to_exitcode(status))
print(used.request_json("GET", URL, "/echo/parent-again")[0])

async def parent_sockets():
    # The parent's sockets carry on.
    seen = [await public.subscribe(["ethusdt@trade"]), json.loads(await public.recv())["id"],
            await api.request("ping", "{}"), json.loads(await api.recv())["id"]]
    await public.close()
    await api.close()
    return seen

print(asyncio.run(parent_sockets()))

import multiprocessing
def fetch(i):
    return used.request_json("GET", URL, f"/echo/pool-{i}")[2]["path"]
with multiprocessing.get_context("fork").Pool(2) as pool:
    print(sorted(pool.map_async(fetch, range(4)).get(timeout=30)))
"""


# GCC's AddressSanitizer does not take its allocator's locks around fork():
# a child forked while another thread is inside malloc can wait on that lock
# for ever, in the sanitiser's own code (seen in about a third of runs on a
# busy machine). The release run covers fork.
UNDER_ASAN = "libasan" in os.environ.get("LD_PRELOAD", "")


@pytest.mark.skipif(UNDER_ASAN, reason="fork() of a threaded process can deadlock inside the sanitiser's allocator")
def test_fork_gives_the_child_working_runtimes(server):
    out = run_script(f"URL = {server.url!r}\n" + FORK_SCRIPT)
    assert out.returncode == 0, out.stderr[-2000:]
    disconnected = "Binance WebSocket API disconnected; reconnect and reconcile orders before retrying"
    child = [200, 200, 200, 200,
             "ValueError: WebSocket is not connected; call connect first.",
             f"RuntimeError: request transport failed: {disconnected}",
             1, {"result": None, "id": 1}, 3]
    assert out.stdout.split("\n")[:5] == [str(child), "0", "200", str([1, 1, 2, 2]),
                                          str([f"/echo/pool-{i}" for i in range(4)])]
    paths = sorted(r["path"] for r in server.requests)
    assert paths == sorted(["/echo/parent", "/echo/child-used", "/echo/child-unused", "/echo/child-new",
                            "/echo/child-async", "/echo/parent-again"] + [f"/echo/pool-{i}" for i in range(4)])
