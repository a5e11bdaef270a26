"""An exchange that stalls or hangs up (the simulators' shared faults), through
the exchange clients and both forms of a call: a transport failure, never a
hang or a success. And answers built to hold a call past its time-out (a
very wide JSON object, an endless listing, a huge number, a compression
bomb): the call ends within its time-out plus a small margin, with the
right value or a clear error."""

import json
import time
from concurrent.futures import ThreadPoolExecutor

import pytest

from sim.base import Reply
from sim.binance_server import BinanceSim
from sim.http_server import bomb
from vorn import (ArcusSpotHttpClient, BinanceHttpClient, BinancePublicWebSocketClient, BitgetPrivateWebSocketClient,
                  HttpClient, OkxHttpClient, OkxPrivateWebSocketClient)

# What a call may take beyond its time-out here: scheduling and the Python
# side, never the reading of a hostile answer.
MARGIN = 1.0


@pytest.fixture(scope="module")
def binance_sim():
    with BinanceSim() as sim:
        sim.stall_seconds = 1.0
        yield sim


def binance_call(sim, path, form):
    client = BinanceHttpClient(timeout=0.3, spot_base_url=sim.http_url)
    return getattr(client, "request_raw_json" + form)("GET", "spot", path, signed=False)


def okx_call(sim, path, form):
    client = OkxHttpClient(timeout=0.3, base_url=sim.rest_url)
    return getattr(client, "request_raw_json" + form)("GET", path, signed=False)


@pytest.mark.parametrize("form", ["", "_async"])
@pytest.mark.parametrize("path, reason", [("/stall", "timed out"), ("/drop", "Empty reply from server")])
@pytest.mark.parametrize("exchange", ["binance", "okx"])
async def test_stalled_or_dropped_answer_is_a_transport_failure(exchange, path, reason, form, binance_sim, okx_sim):
    okx_sim.stall_seconds = 1.0
    sim, call = (binance_sim, binance_call) if exchange == "binance" else (okx_sim, okx_call)
    with pytest.raises(RuntimeError, match=f"^request transport failed: .*{path}.*{reason}"):
        outcome = call(sim, path, form)
        if form:
            await outcome
    assert sim.requests[-1]["path"] == path


async def test_unanswered_login_times_out(okx_sim):
    okx_sim.ws_stall = True
    ws = OkxPrivateWebSocketClient("sim-key", "sim-secret", "sim-pass", timeout=0.3,
                                   base_url=okx_sim.ws_url("/ws/v5/private"))
    with pytest.raises(RuntimeError, match=r"^request transport failed: WebSocket receive timed out\.$"):
        await ws.connect()
    assert not ws.is_logged_in()
    assert okx_sim.logins == [] and '"op":"login"' in okx_sim.wait_frames(1)[0][1]
    await ws.close()


async def test_unanswered_subscription_times_out(binance_sim):
    binance_sim.ws_stall = True
    try:
        ws = BinancePublicWebSocketClient(0.3, binance_sim.ws_url + "/ws")
        await ws.connect()
        assert await ws.subscribe(["btcusdt@trade"]) == 1
        with pytest.raises(RuntimeError, match=r"^request transport failed: WebSocket receive timed out\.$"):
            await ws.recv()
        await ws.close()
    finally:
        binance_sim.ws_stall = False


def wide_object(members, head):
    """A JSON object text: the members of `head`, then `members` more."""
    text = json.dumps(head, separators=(",", ":"))[:-1]
    return text + "".join(f',"k{i}":"{i}"' for i in range(members)) + "}"


# An exchange answer whose one object has 100,000 members (1.7 MB): reading
# it member by member against all earlier keys took many seconds.
WIDE = {
    "okx": ("/api/v5/public/time",
            '{"code":"0","msg":"","data":[' + wide_object(100_000, {"ts": "1700000000000"}) + "]}"),
    "binance": ("/api/v3/time", wide_object(100_000, {"serverTime": 1700000000000})),
}


def wide_client(exchange, sim, timeout):
    if exchange == "okx":
        return OkxHttpClient(timeout=timeout, base_url=sim.rest_url)
    return BinanceHttpClient(timeout=timeout, spot_base_url=sim.http_url)


@pytest.mark.parametrize("form", ["", "_async"])
@pytest.mark.parametrize("exchange", ["okx", "binance"])
async def test_a_very_wide_object_is_read_within_the_time_out(exchange, form, binance_sim, okx_sim):
    sim = binance_sim if exchange == "binance" else okx_sim
    path, body = WIDE[exchange]
    sim.serve_listings([("GET", path, [], Reply(200, body.encode()))])
    try:
        client = wide_client(exchange, sim, timeout=1.0)
        start = time.perf_counter()
        outcome = getattr(client, "public_request_json" + form)("get_server_time")
        status, _, data = await outcome if form else outcome
        elapsed = time.perf_counter() - start
    finally:
        sim.listings = []
    assert status == 200 and data == json.loads(body)
    assert elapsed < 1.0 + MARGIN, elapsed


def test_wide_answers_in_flight_do_not_hold_up_an_unrelated_request(okx_sim, server):
    # Sixteen clients (sixteen connection pools, spread over the shared
    # runtime's threads) read wide answers while another client asks for
    # something small.
    path, body = WIDE["okx"]
    okx_sim.serve_listings([("GET", path, [], Reply(200, body.encode()))])
    okx_sim.record = False

    def wide_call(_):
        return OkxHttpClient(timeout=30, base_url=okx_sim.rest_url).public_request_json("get_server_time")

    try:
        with ThreadPoolExecutor(16) as pool:
            wide = [pool.submit(wide_call, i) for i in range(16)]
            time.sleep(0.2)  # the wide answers are being read
            start = time.perf_counter()
            status, _, echoed = HttpClient(timeout=2.0).request_json("GET", server.url, "/echo/unrelated")
            elapsed = time.perf_counter() - start
            answers = [f.result() for f in wide]
    finally:
        okx_sim.record = True
        okx_sim.listings = []
    assert status == 200 and echoed["path"] == "/echo/unrelated"
    assert elapsed < 2.0 + MARGIN, elapsed
    assert all(len(data["data"][0]) == 100_001 for _, _, data in answers)


LOGINS = {
    "okx": ({"event": "login", "code": "0", "msg": "", "connId": "a4d3ae55"}, "/ws/v5/private",
            lambda url: OkxPrivateWebSocketClient("sim-key", "sim-secret", "sim-pass", timeout=1.0, base_url=url)),
    "bitget": ({"event": "login", "code": 0}, "/v2/ws/private",
               lambda url: BitgetPrivateWebSocketClient("sim-key", "sim-secret", "sim-pass", timeout=1.0, base_url=url)),
}


@pytest.mark.parametrize("exchange", list(LOGINS))
async def test_a_very_wide_login_answer_is_read_within_the_time_out(exchange, request, monkeypatch):
    sim = request.getfixturevalue(f"{exchange}_sim")
    head, path, make = LOGINS[exchange]
    accepted = wide_object(100_000, head)
    monkeypatch.setattr(sim, "login_answer", lambda ok: accepted if ok else "{}")
    ws = make(sim.ws_url(path))
    try:
        start = time.perf_counter()
        await ws.connect()
        elapsed = time.perf_counter() - start
        assert ws.is_logged_in()
        assert elapsed < 1.0 + MARGIN, elapsed
    finally:
        await ws.close()


@pytest.mark.parametrize("quantity, outcome", [
    ("0x" + "f" * 64, str(2 ** 256 - 1)),
    ("0x" + "0" * (1 << 20) + "1b4", "436"),  # leading zeros are read, however many
    ("0x1" + "0" * 64, "Arcus wallet RPC quantity is larger than 256 bits"),
    ("0x1" + "0" * (1 << 20), "Arcus wallet RPC quantity is larger than 256 bits"),
])
def test_a_node_quantity_is_at_most_256_bits(arcus_sim, monkeypatch, quantity, outcome):
    answer = arcus_sim._result
    monkeypatch.setattr(arcus_sim, "_result",
                        lambda call: quantity if call["method"] == "eth_blockNumber" else answer(call))
    client = ArcusSpotHttpClient(base_url=arcus_sim.spot_url + "/v1/", rpc_url=arcus_sim.rpc_url, timeout=1.0)
    start = time.perf_counter()
    if outcome.isdigit():
        assert client.public_request_json("get_block_number")[2]["blockNumber"] == outcome
    else:
        with pytest.raises(RuntimeError) as err:
            client.public_request_json("get_block_number")
        assert str(err.value) == "failed to decode response: " + outcome
    assert time.perf_counter() - start < 1.0 + MARGIN


@pytest.mark.parametrize("kind", ["gzip", "br"])
@pytest.mark.parametrize("via", ["HttpClient", "exchange client"])
async def test_decoding_a_compression_bomb_stops_at_the_time_out(server, kind, via):
    bomb(kind)  # made before the clock starts
    timeout = 0.2
    path = f"/bomb/{kind}"
    if via == "HttpClient":
        outcome = HttpClient(timeout=timeout).request_async("GET", server.url, path)
    else:
        outcome = BinanceHttpClient(timeout=timeout, spot_base_url=server.url).request_raw_json_async(
            "GET", "spot", path, signed=False)
    start = time.perf_counter()
    with pytest.raises(RuntimeError) as err:
        await outcome
    elapsed = time.perf_counter() - start
    # Decoding 256 MiB of zeros takes longer than the time-out: the call ends
    # at the time-out, while decoding (or, on a slow machine, still waiting).
    assert str(err.value).startswith(f"request transport failed: error sending request for url ({server.url}{path}): ")
    assert "timed out" in str(err.value)
    assert elapsed < timeout + MARGIN / 4, elapsed
