"""ArcusWebSocketClient against the simulated venue's socket, which
acknowledges subscriptions and checks the signature of every signed
trading frame the venue's way."""

import asyncio
import json

import pytest

from checks import cancel_and_wait
from sim.arcus_server import ADDRESS, SECRET
from vorn import ArcusHttpClient, ArcusWebSocketClient


def socket(sim, **kw):
    return ArcusWebSocketClient(timeout=kw.pop("timeout", 3.0), base_url=sim.ws_url(), **kw)


def frames(sim, n):
    return [json.loads(t) for _, t in sim.wait_frames(n)]


def test_construction():
    assert ArcusWebSocketClient.__text_signature__ == "(testnet=False, timeout=10.0, base_url=None)"
    assert ArcusWebSocketClient.get_request.__text_signature__ == "($self, id, method, payload)"
    assert ArcusWebSocketClient().is_connected() is False
    for kw, text in [({"timeout": 0}, "WebSocket timeout must be a positive finite number."),
                     ({"base_url": "  "}, "WebSocket URL must not be empty."),
                     ({"timeout": 1e-12}, "WebSocket timeout must be greater than zero.")]:
        with pytest.raises(ValueError) as info:
            ArcusWebSocketClient(**kw)
        assert str(info.value) == text


async def test_subscriptions_requests_and_receive(arcus_sim):
    ws = socket(arcus_sim, testnet=True)
    with pytest.raises(ValueError, match=r"^WebSocket is not connected; call connect first\.$"):
        await ws.recv()
    assert await ws.close() is None
    await ws.connect()
    assert ws.is_connected() is True and arcus_sim.paths == ["/v1/ws"]
    await ws.subscribe("bbo", "BTC-USD")
    assert json.loads(await ws.recv()) == {"type": "subscribed", "channel": "bbo"}
    assert json.loads(await ws.recv())["data"]["price"] == "101.25"
    await ws.subscribe("markets")
    await ws.subscribe("oraclePrices")
    await ws.subscribe("oraclePrices", "")
    await ws.unsubscribe("bbo", "BTC")
    await ws.get_request(2 ** 64 - 1, "l2orderbook", '{"market":"BTC-USD","depth":5}')
    await ws.ping()
    got = frames(arcus_sim, 6)
    assert got == [
        {"type": "subscribe", "channel": "bbo", "id": "BTC-USD"},
        {"type": "subscribe", "channel": "markets"},
        {"type": "subscribe", "channel": "oraclePrices"},
        {"type": "subscribe", "channel": "oraclePrices", "id": ""},
        {"type": "unsubscribe", "channel": "bbo", "id": "BTC"},
        {"type": "get", "id": 2 ** 64 - 1, "request": {"type": "l2orderbook", "payload": {"market": "BTC-USD", "depth": 5}}},
    ]
    await ws.close()
    assert ws.is_connected() is False


@pytest.mark.parametrize("call, text", [
    (lambda ws: ws.subscribe("trades"), "Arcus trades subscription requires an id"),
    (lambda ws: ws.subscribe("trades", ""), "Arcus trades subscription requires an id"),
    (lambda ws: ws.unsubscribe("markets", ""), "Arcus markets does not use an id"),
    (lambda ws: ws.subscribe("Trades", "x"), "unknown Arcus WS channel: Trades"),
    (lambda ws: ws.get_request(1, "l2Orderbook", "{}"), "Arcus invalid read-only RPC method or payload"),
    (lambda ws: ws.get_request(1, "bbo", "[]"), "Arcus invalid read-only RPC method or payload"),
    (lambda ws: ws.post_request('{"type":"post","id":1,"request":{}}'), "Arcus requires a complete signed trading RPC frame"),
])
async def test_refused_frames_send_nothing(arcus_sim, call, text):
    ws = socket(arcus_sim)
    await ws.connect()
    with pytest.raises(ValueError) as info:
        await call(ws)
    assert str(info.value) == text
    await ws.ping()
    assert ws.is_connected() and arcus_sim.frames == []
    await ws.close()


def test_json_is_read_at_call_time():
    ws = ArcusWebSocketClient()
    with pytest.raises(ValueError):
        ws.get_request(1, "bbo", "{")
    with pytest.raises(ValueError):
        ws.post_request("")
    with pytest.raises(OverflowError):
        ws.get_request(-1, "bbo", "{}")


async def test_signed_frames_from_the_http_client_pass_and_verify(arcus_sim):
    http = ArcusHttpClient(api_secret=SECRET, address=ADDRESS, base_url=arcus_sim.rest_url)
    ws = socket(arcus_sim)
    await ws.connect()
    place = [("product_symbol", "BTC-USD"), ("side", "SELL"), ("price", "101.25"), ("quantity", "0.5")]
    for name, params in [("place_order", place),
                         ("batch_cancel_orders", [("cancels", '[{"product_symbol":"BTC-USD","order_id":"1"}]')]),
                         ("set_leverage", [("product_symbol", "BTC-USD"), ("leverage", "5")])]:
        frame = http.sign_websocket_request(9, name, params)
        await ws.post_request(frame)
        assert json.loads(await ws.recv()) == {"type": "response", "id": 9, "signature_ok": True}, name
        assert arcus_sim.frames[-1][1] == frame
    await ws.close()


async def test_reconnect_after_the_host_drops_the_connection(arcus_sim):
    ws = socket(arcus_sim)
    await ws.connect()
    arcus_sim.drop_after_subscribe = True
    await ws.subscribe("trades", "BTC-USD")
    with pytest.raises((RuntimeError, ValueError)) as info:
        while True:
            await ws.recv()
    assert str(info.value) in ("request transport failed: WebSocket connection closed.",
                               "WebSocket is not connected; call connect first.")
    assert ws.is_connected() is False
    arcus_sim.drop_after_subscribe = False
    await ws.connect()
    await ws.subscribe("trades", "BTC-USD")
    assert json.loads(await ws.recv())["type"] == "subscribed"
    await ws.close()


async def test_busy_while_a_receive_waits_and_cancelled_receive(arcus_sim):
    ws = socket(arcus_sim)
    await ws.connect()
    pending = asyncio.ensure_future(ws.recv())
    await asyncio.sleep(0.1)
    with pytest.raises(RuntimeError, match=r"^Arcus WebSocket is busy\.$"):
        ws.is_connected()
    await cancel_and_wait(pending)
    await asyncio.sleep(0.05)
    assert ws.is_connected() is True
    await ws.subscribe("bbo", "ETH-USD")
    assert json.loads(await ws.recv())["type"] == "subscribed"
    await ws.close()
