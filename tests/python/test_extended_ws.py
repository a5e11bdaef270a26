"""The Extended socket classes against the simulated host: one stream per URL,
selection and reconnection, the account stream's key header, the busy
error, cancellation and argument errors."""

import asyncio
import inspect
import json

import pytest

from checks import cancel_and_wait, expect_errors
from sim.extended_server import API_KEY, PREFIX
from vorn._native import ExtendedPrivateWebSocketClient, ExtendedPublicWebSocketClient

NO_STREAM = "Extended public WebSocket has no stream; call subscribe_* first."
BUSY = "Extended WebSocket client is busy; try again later."


def public(sim, **kw):
    return ExtendedPublicWebSocketClient(timeout=kw.pop("timeout", 3.0), base_url=sim.ws_base + "/", **kw)


def test_surface_and_construction():
    assert str(inspect.signature(ExtendedPublicWebSocketClient)) == "(timeout=10.0, base_url=None)"
    assert str(inspect.signature(ExtendedPrivateWebSocketClient)) == "(api_key, timeout=10.0, base_url=None)"
    assert [m for m in ExtendedPublicWebSocketClient.__dict__ if not m.startswith("__")] == [
        "is_connected", "close", "ping", "subscribe_orderbook", "subscribe_trades", "subscribe_rfq_orderbook",
        "subscribe_funding", "subscribe_candles", "subscribe_mark_price", "subscribe_index_price", "recv"]
    assert [m for m in ExtendedPrivateWebSocketClient.__dict__ if not m.startswith("__")] == [
        "is_connected", "connect", "subscribe_account", "close", "ping", "recv"]
    assert ExtendedPublicWebSocketClient.subscribe_candles.__text_signature__ == "($self, market, candle_type, interval)"
    assert ExtendedPublicWebSocketClient.subscribe_orderbook.__text_signature__ == "($self, market=None, depth=None)"
    assert ExtendedPublicWebSocketClient().is_connected() is False  # connects nothing
    cases = [
        (lambda: ExtendedPublicWebSocketClient(timeout=0), ValueError, "WebSocket timeout must be a positive finite number."),
        (lambda: ExtendedPublicWebSocketClient(timeout=-1), ValueError, "WebSocket timeout must be a positive finite number."),
        (lambda: ExtendedPublicWebSocketClient(base_url="https://h"), ValueError,
         "Extended WebSocket base URL must use ws:// or wss://."),
        (lambda: ExtendedPrivateWebSocketClient("   "), ValueError, "Extended API key must not be empty."),
        (lambda: ExtendedPrivateWebSocketClient("   ", base_url="https://h"), ValueError, "Extended API key must not be empty."),
        (lambda: ExtendedPrivateWebSocketClient(), TypeError, None),
        (lambda: ExtendedPrivateWebSocketClient("k", timeout=1e-12), ValueError, "WebSocket timeout must be greater than zero."),
    ]
    expect_errors(cases)
    # A public object builds its configuration only when a stream is selected.
    tiny = ExtendedPublicWebSocketClient(timeout=1e-12)

    async def select():
        await tiny.subscribe_trades()

    with pytest.raises(ValueError, match="^WebSocket timeout must be greater than zero.$"):
        asyncio.run(select())


async def test_each_stream_has_its_url(ext_sim):
    ws = public(ext_sim)
    with pytest.raises(ValueError) as info:
        await ws.ping()
    assert str(info.value) == NO_STREAM
    with pytest.raises(ValueError):
        await ws.recv()
    await ws.close()

    await ws.subscribe_trades()
    assert ws.is_connected() is True
    assert json.loads(await ws.recv()) == {"type": "SNAPSHOT", "stream": "publicTrades", "seq": 1,
                                           "ts": 1767225600000, "data": {"m": "publicTrades"}}
    await ws.subscribe_trades()  # the live stream again: nothing new
    selections = [
        (lambda: ws.subscribe_orderbook(" BTC-USD ", depth=1), "orderbooks/BTC-USD?depth=1"),
        (lambda: ws.subscribe_rfq_orderbook(depth=1), "orderbooks/rfq?depth=1"),
        (lambda: ws.subscribe_funding("ETH-USD"), "funding/ETH-USD"),
        (lambda: ws.subscribe_candles("BTC-USD", " trades ", "PT1H"), "candles/BTC-USD/trades?interval=PT1H"),
        (lambda: ws.subscribe_mark_price(), "prices/mark"),
        (lambda: ws.subscribe_index_price(market="SOL-USD"), "prices/index/SOL-USD"),
    ]
    for select, path in selections:
        assert await select() is None
        assert json.loads(await ws.recv())["stream"] == path
    paths = [p for p, _ in ext_sim.handshakes]
    assert paths == [PREFIX + p for p in ["publicTrades"] + [p for _, p in selections]]
    assert all(h["user-agent"] == "vorn-core/0.1" and "x-api-key" not in h for _, h in ext_sim.handshakes)
    await ws.ping()
    await ws.close()
    assert ws.is_connected() is False


@pytest.mark.parametrize("call, exc, text", [
    (lambda ws: ws.subscribe_orderbook("BTC-USD", depth=2), ValueError, "Extended order book depth must be 1 when specified."),
    (lambda ws: ws.subscribe_rfq_orderbook(depth=0), ValueError, "Extended RFQ depth must be 1 when specified."),
    (lambda ws: ws.subscribe_trades("BTC/USD"), ValueError, "invalid Extended WebSocket market: BTC/USD"),
    (lambda ws: ws.subscribe_candles("BTC-USD", "Trades", "PT1H"), ValueError, "unsupported Extended candle type: Trades"),
    (lambda ws: ws.subscribe_candles("BTC-USD", "trades", "P1D"), ValueError, "unsupported Extended candle interval: P1D"),
])
async def test_refused_selections_keep_the_stream(ext_sim, call, exc, text):
    ws = public(ext_sim)
    await ws.subscribe_funding()
    with pytest.raises(exc) as info:
        await call(ws)
    assert str(info.value) == text
    assert ws.is_connected() is True and len(ext_sim.handshakes) == 1
    await ws.close()


def test_argument_errors_raise_at_the_call():
    ws = ExtendedPublicWebSocketClient()
    with pytest.raises(OverflowError):
        ws.subscribe_orderbook("BTC-USD", depth=256)
    with pytest.raises(TypeError):
        ws.subscribe_candles("BTC-USD", "trades")
    with pytest.raises(TypeError):
        ws.subscribe_trades(5)


async def test_server_ending_a_stream_then_subscribing_again(ext_sim):
    ws = public(ext_sim)
    ext_sim.drop_after_subscribe = True
    await ws.subscribe_mark_price("BTC-USD")
    await ws.recv()
    with pytest.raises(RuntimeError, match="^request transport failed: WebSocket connection closed.$"):
        await ws.recv()
    assert ws.is_connected() is False
    ext_sim.drop_after_subscribe = False
    await ws.subscribe_mark_price("BTC-USD")
    assert json.loads(await ws.recv())["stream"] == "prices/mark/BTC-USD"
    assert len(ext_sim.handshakes) == 2
    await ws.close()


async def test_busy_cancel_and_lock_order(ext_sim):
    ext_sim.push_on_subscribe = 0
    ws = public(ext_sim, timeout=5.0)
    await ws.subscribe_trades("BTC-USD")
    pending = asyncio.ensure_future(ws.recv())
    await asyncio.sleep(0.2)
    with pytest.raises(RuntimeError) as info:
        ws.is_connected()
    assert str(info.value) == BUSY
    # A selection waits behind the pending receive.
    selection = asyncio.ensure_future(ws.subscribe_trades("BTC-USD"))
    await asyncio.sleep(0.1)
    assert not selection.done()
    ext_sim.push('{"late":1}')
    assert await pending == b'{"late":1}'
    await selection
    assert len(ext_sim.handshakes) == 1

    # A cancelled receive leaves the socket usable.
    waiting = asyncio.ensure_future(ws.recv())
    await asyncio.sleep(0.1)
    await cancel_and_wait(waiting)
    ext_sim.push('{"after":1}')
    assert await ws.recv() == b'{"after":1}'
    assert ws.is_connected() is True
    await ws.close()


async def test_account_stream(ext_sim):
    ws = ExtendedPrivateWebSocketClient(f"  {API_KEY} ", timeout=3.0, base_url=ext_sim.ws_base)
    with pytest.raises(ValueError, match="^WebSocket is not connected; call connect first.$"):
        await ws.recv()
    await ws.subscribe_account()
    assert ws.is_connected() is True
    path, headers = ext_sim.handshakes[-1]
    assert path == PREFIX + "account" and headers["x-api-key"] == API_KEY
    assert json.loads(await ws.recv())["stream"] == "account"
    await ws.ping()
    await ws.connect()  # already connected
    assert len(ext_sim.handshakes) == 1
    await ws.close()
    assert ws.is_connected() is False
    await ws.connect()
    assert len(ext_sim.handshakes) == 2
    await ws.close()

    refused = ExtendedPrivateWebSocketClient("wrong", timeout=3.0, base_url=ext_sim.ws_base)
    await refused.connect()
    with pytest.raises(RuntimeError, match="^request transport failed: WebSocket connection closed.$"):
        await refused.recv()
