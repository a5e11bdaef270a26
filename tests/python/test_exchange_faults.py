"""An exchange that stalls or hangs up (the simulators' shared faults), through
the exchange clients and both forms of a call: a transport failure, never a
hang or a success."""

import pytest

from sim.binance_server import BinanceSim
from vorn import BinanceHttpClient, BinancePublicWebSocketClient, OkxHttpClient, OkxPrivateWebSocketClient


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
