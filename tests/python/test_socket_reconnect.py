"""connect() on a live socket of the classes a caller restarts (a stalled
stream is recovered this way): the live session is closed at the exchange
and a new one is opened with its own handshake, on which the socket works."""

import time

import pytest

from sim.backpack_server import API_KEY, SECRET
from vorn._native import (ArcusWebSocketClient, BackpackPrivateWebSocketClient, BackpackPublicWebSocketClient,
                          BingxPublicWebSocketClient, OndoPublicWebSocketClient)


def open_sockets(sim, n, timeout=3.0):
    """The number of sockets the exchange holds open, once it is n or the time is up."""
    deadline = time.monotonic() + timeout
    while len(sim._connections) != n and time.monotonic() < deadline:
        time.sleep(0.01)
    return len(sim._connections)


CASES = {
    "bingx": ("bingx_sim", "/market",
              lambda sim: BingxPublicWebSocketClient(3.0, sim.ws_url("/market"), "spot"),
              lambda ws: ws.subscribe_trades("BTC-USDT")),
    "arcus": ("arcus_sim", "/v1/ws",
              lambda sim: ArcusWebSocketClient(timeout=3.0, base_url=sim.ws_url()),
              lambda ws: ws.subscribe("markets")),
    "backpack_public": ("bp_sim", "/",
                        lambda sim: BackpackPublicWebSocketClient(timeout=3.0, base_url=sim.ws_url()),
                        lambda ws: ws.subscribe(["ticker.SOL_USDC"])),
    "backpack_private": ("bp_sim", "/",
                         lambda sim: BackpackPrivateWebSocketClient(API_KEY, SECRET, timeout=3.0, base_url=sim.ws_url()),
                         lambda ws: ws.subscribe_orders()),
    "ondo_public": ("ondo_sim", "/ws",
                    lambda sim: OndoPublicWebSocketClient(timeout=3.0, base_url=sim.ws_base + "/ws"),
                    lambda ws: ws.subscribe("tradesPerps", ["BTC-USD"])),
}


@pytest.mark.parametrize("name", list(CASES))
async def test_connect_on_a_live_socket_opens_a_new_session(request, name):
    fixture, path, make, subscribe = CASES[name]
    sim = request.getfixturevalue(fixture)
    ws = make(sim)
    await ws.connect()
    await subscribe(ws)
    sim.wait_frames(1)
    assert sim.paths == [path] and open_sockets(sim, 1) == 1

    await ws.connect()
    assert sim.paths == [path, path]
    # The first session was closed, not left open beside the new one.
    assert open_sockets(sim, 1) == 1
    await subscribe(ws)
    assert len(sim.wait_frames(2)) == 2
    sim.push('{"after":"reconnect"}')
    while (frame := await ws.recv()) != b'{"after":"reconnect"}':
        pass
    await ws.close()
    assert open_sockets(sim, 0) == 0
