"""The Ondo socket classes against the simulated exchange, which checks the
HMAC signature of every login."""

import asyncio
import json

import pytest

from checks import cancel_and_wait
from sim.ondo_server import API_KEY_ID, API_SECRET
from vorn import OndoPrivateWebSocketClient, OndoPublicWebSocketClient

NOT_CONNECTED = r"^WebSocket is not connected; call connect first\.$"
NOT_AUTHENTICATED = r"^Ondo private WebSocket is not authenticated; call connect first$"


def public(sim, **kw):
    return OndoPublicWebSocketClient(timeout=kw.pop("timeout", 3.0), base_url=sim.ws_base + "/ws", **kw)


def private(sim, secret=API_SECRET, timeout=3.0):
    return OndoPrivateWebSocketClient(API_KEY_ID, secret, timeout=timeout, base_url=sim.ws_base + "/ws")


def frames(sim, n):
    return [json.loads(t) for _, t in sim.wait_frames(n)]


def test_signatures_and_construction_errors():
    assert OndoPublicWebSocketClient.__text_signature__ == "(timeout=10.0, base_url=None)"
    assert OndoPrivateWebSocketClient.__text_signature__ == (
        "(api_key_id=None, api_secret=None, timeout=10.0, base_url=None)")
    assert OndoPublicWebSocketClient.subscribe.__text_signature__ == "($self, channel, markets=None)"
    assert OndoPublicWebSocketClient.subscribe_klines.__text_signature__ == "($self, market, resolution)"
    assert OndoPrivateWebSocketClient.subscribe_cancel_all_orders_after.__text_signature__ == "($self, timeout_seconds)"
    assert OndoPublicWebSocketClient().is_connected() is False
    for timeout in (0, -1, float("nan")):
        with pytest.raises(ValueError, match=r"^WebSocket timeout must be a positive finite number\.$"):
            OndoPublicWebSocketClient(timeout=timeout)
    with pytest.raises(ValueError, match=r"^WebSocket URL must not be empty\.$"):
        OndoPublicWebSocketClient(base_url="  ")
    for args, kw, text in [
        ((), {}, "Ondo private WebSocket requires API key credentials"),
        (("k",), {}, "Ondo private WebSocket requires API key ID and secret together"),
        ((" ", "\t"), {}, "Ondo private WebSocket credentials must not be empty"),
        ((), {"base_url": ""}, "Ondo private WebSocket requires API key credentials"),
        (("k", "s"), {"base_url": " "}, "WebSocket URL must not be empty."),
    ]:
        with pytest.raises(ValueError) as info:
            OndoPrivateWebSocketClient(*args, **kw)
        assert str(info.value) == text
    for kw in ({"timeout": None}, {"api_key_id": 1}):
        with pytest.raises(TypeError):
            OndoPrivateWebSocketClient(**kw)


async def test_public_messages_and_receive(ondo_sim):
    ws = public(ondo_sim)
    with pytest.raises(ValueError, match=NOT_CONNECTED):
        await ws.recv()
    with pytest.raises(ValueError, match=NOT_CONNECTED):
        await ws.subscribe("tradesSpot", ["SPYUSDC-SPOT"])
    assert await ws.close() is None
    await ws.connect()
    assert ws.is_connected() is True
    assert ondo_sim.paths[-1] == "/ws"
    await ws.subscribe("tradesSpot", ["SPYUSDC-SPOT", "QQQUSDC"])
    assert json.loads(await ws.recv()) == {"type": "subscribed", "channel": "tradesSpot"}
    event = json.loads(await ws.recv())
    assert event["channel"] == "tradesSpot" and event["data"]["seq"] == 0
    await ws.unsubscribe("depthBooksPerps")
    await ws.subscribe_klines("BTC-USD", "1H")
    await ws.ping()
    got = frames(ondo_sim, 4)
    assert got == [
        {"op": "subscribe", "channel": "tradesSpot", "markets": ["SPYUSDC", "QQQUSDC"]},
        {"op": "unsubscribe", "channel": "depthBooksPerps"},
        {"op": "subscribe", "channel": "kLinePerps", "markets": ["BTC-USD"], "resolution": "1H"},
        {"op": "ping"},
    ]
    await ws.close()
    assert ws.is_connected() is False


@pytest.mark.parametrize("call, text", [
    (lambda ws: ws.subscribe("trades"), "unsupported Ondo public channel: trades"),
    (lambda ws: ws.unsubscribe("TradesSpot", []), "unsupported Ondo public channel: TradesSpot"),
    (lambda ws: ws.subscribe_klines("BTC-USD", "2H"), "unsupported Ondo kline resolution: 2H"),
])
async def test_public_refusals_raise_when_awaited(ondo_sim, call, text):
    ws = public(ondo_sim)
    await ws.connect()
    pending = call(ws)
    with pytest.raises(ValueError) as info:
        await pending
    assert str(info.value) == text
    await ws.close()


def test_argument_types_are_checked_at_the_call(ondo_sim):
    ws = public(ondo_sim)
    with pytest.raises(TypeError):
        ws.subscribe("tradesSpot", "SPYUSDC")
    with pytest.raises(TypeError):
        ws.subscribe(5)
    p = private(ondo_sim)
    with pytest.raises((TypeError, OverflowError)):
        p.subscribe_cancel_all_orders_after(-1)


async def test_private_login_channels_and_dead_man_switch(ondo_sim):
    ws = private(ondo_sim)
    with pytest.raises(ValueError, match=NOT_AUTHENTICATED):
        await ws.subscribe("nope")
    with pytest.raises(ValueError, match=NOT_CONNECTED):
        await ws.recv()
    assert await ws.close() is None
    await ws.connect()
    assert ondo_sim.logins == [True]
    await ws.connect()  # logged in on an open session: nothing sent
    assert ondo_sim.logins == [True]
    with pytest.raises(ValueError, match=r"^Ondo dead-man timeout_seconds must be positive$"):
        await ws.subscribe_cancel_all_orders_after(0)
    with pytest.raises(ValueError, match=r"^Ondo ordersSummariesPerps requires at least one market$"):
        await ws.subscribe("ordersSummariesPerps")
    with pytest.raises(ValueError, match=r"^unsupported Ondo private channel: trades$"):
        await ws.subscribe("trades")
    await ws.subscribe("fillsPerps", ["BTC-USD.P"])
    await ws.subscribe_cancel_all_orders_after(30)
    await ws.ping()
    got = frames(ondo_sim, 4)
    assert got[0]["op"] == "login" and got[0]["args"]["key"] == API_KEY_ID
    assert got[1:] == [
        {"op": "subscribe", "channel": "fillsPerps", "markets": ["BTC-USD.P"]},
        {"op": "subscribe", "channel": "cancelAllOrdersAfterPerps", "timeout_seconds": 30},
        {"op": "ping"},
    ]
    await ws.close()
    with pytest.raises(ValueError, match=NOT_AUTHENTICATED):
        await ws.subscribe_cancel_all_orders_after(30)


async def test_refused_login(ondo_sim):
    ws = private(ondo_sim, secret="wrong")
    with pytest.raises(RuntimeError) as info:
        await ws.connect()
    assert str(info.value) == 'runtime error: Ondo WebSocket login failed: {"type":"error","msg":"invalid signature"}'
    assert ws.is_connected() is False
    assert ondo_sim.logins == [False]


async def test_login_retried_once_with_the_server_clock(ondo_sim):
    ondo_sim.ws_skew_ms = 3_600_000
    ws = private(ondo_sim)
    await ws.connect()
    assert ondo_sim.logins == [True, True]
    assert len(ondo_sim.paths) == 2
    first, second = frames(ondo_sim, 2)
    assert int(second["args"]["time"]) - int(first["args"]["time"]) > 3_500_000
    await ws.subscribe_cancel_all_orders_after(10)
    await ws.close()
    # The learned offset serves the next login of the object: one login, no retry.
    await ws.connect()
    assert ondo_sim.logins == [True, True, True]
    await ws.close()
    # A second rejection is not retried again.
    ondo_sim.reject_every_login = True
    other = private(ondo_sim)
    with pytest.raises(RuntimeError, match=r"^runtime error: Ondo WebSocket login failed: .*timestamp too far"):
        await other.connect()
    assert other.is_connected() is False


async def test_dropped_session_needs_a_new_login_before_the_dead_man_switch(ondo_sim):
    ws = private(ondo_sim)
    await ws.connect()
    ondo_sim.drop_after_subscribe = True
    await ws.subscribe("ordersPerps")
    assert json.loads(await ws.recv())["type"] == "subscribed"
    with pytest.raises(RuntimeError, match=r"closed"):
        await ws.recv()
    assert ws.is_connected() is False
    # The login ended with its session: the switch is refused, not sent unauthenticated.
    with pytest.raises(ValueError, match=NOT_AUTHENTICATED):
        await ws.subscribe_cancel_all_orders_after(30)
    ondo_sim.drop_after_subscribe = False
    await ws.connect()
    assert ondo_sim.logins == [True, True]
    await ws.subscribe_cancel_all_orders_after(30)
    last = frames(ondo_sim, 4)[-1]
    assert last == {"op": "subscribe", "channel": "cancelAllOrdersAfterPerps", "timeout_seconds": 30}
    await ws.close()


async def test_cancelled_relogin_leaves_the_socket_logged_out(ondo_sim):
    ws = private(ondo_sim)
    await ws.connect()
    ondo_sim.drop_after_subscribe = True
    await ws.subscribe("balancePerps")
    assert json.loads(await ws.recv())["type"] == "subscribed"
    with pytest.raises(RuntimeError, match=r"closed"):
        await ws.recv()
    ondo_sim.drop_after_subscribe = False
    # The new session's login never completes.
    ondo_sim.ws_stall = True
    task = asyncio.ensure_future(ws.connect())
    await asyncio.sleep(0.3)
    await cancel_and_wait(task)
    ondo_sim.ws_stall = False
    with pytest.raises(ValueError, match=NOT_AUTHENTICATED):
        await ws.subscribe_cancel_all_orders_after(30)
    # connect logs in for real on a new session instead of reporting the old login.
    n = len(ondo_sim.logins)
    await ws.connect()
    assert ondo_sim.logins[n:] == [True]
    await ws.subscribe_cancel_all_orders_after(30)
    await ws.close()


async def test_busy_while_a_receive_waits_and_a_cancelled_receive(ondo_sim):
    ws = public(ondo_sim)
    await ws.connect()
    task = asyncio.ensure_future(ws.recv())
    await asyncio.sleep(0.2)
    with pytest.raises(RuntimeError, match=r"^Ondo WebSocket is busy\.$"):
        ws.is_connected()
    await cancel_and_wait(task)
    # The lock is given back once the dropped receive has unwound.
    for _ in range(100):
        try:
            assert ws.is_connected() is True
            break
        except RuntimeError:
            await asyncio.sleep(0.02)
    else:
        pytest.fail("the socket stayed busy after its receive was cancelled")
    await ws.ping()
    assert json.loads(await ws.recv()) == {"type": "pong"}
    await ws.close()


async def test_reconnect_after_the_host_drops_the_connection(ondo_sim):
    ws = public(ondo_sim)
    await ws.connect()
    ondo_sim.drop_after_subscribe = True
    await ws.subscribe("markPricesPerps", ["BTC-USD.P"])
    assert json.loads(await ws.recv())["type"] == "subscribed"
    with pytest.raises(RuntimeError, match=r"closed"):
        await ws.recv()
    ondo_sim.drop_after_subscribe = False
    await ws.connect()
    await ws.subscribe("markPricesPerps", ["BTC-USD.P"])
    assert json.loads(await ws.recv())["type"] == "subscribed"
    await ws.close()
