import asyncio
import hashlib
import hmac
import inspect
import json
import time

import pytest

from checks import cancel_and_wait, expect_errors
from vorn._native import BybitPrivateWebSocketClient, BybitPublicWebSocketClient, ProductTable

KEY, SECRET = "sim-key", "sim-secret"


def public_client(sim, category="spot", **kw):
    return BybitPublicWebSocketClient(category, timeout=kw.pop("timeout", 2.0),
                                      base_url=sim.ws_url(f"/v5/public/{category.strip().lower()}"), **kw)


def private_client(sim, path="/v5/private", **kw):
    return BybitPrivateWebSocketClient(KEY, SECRET, timeout=kw.pop("timeout", 2.0), base_url=sim.ws_url(path), **kw)


def texts(frames):
    return [json.loads(t) for _, t in frames]


def test_signatures_and_construction_errors():
    assert str(inspect.signature(BybitPublicWebSocketClient)) == "(category, timeout=10.0, base_url=None)"
    assert str(inspect.signature(BybitPrivateWebSocketClient)) == "(api_key, api_secret, timeout=10.0, base_url=None)"
    assert BybitPublicWebSocketClient.subscribe_orderbook.__text_signature__ == "($self, product_symbol, depth=1)"
    assert BybitPrivateWebSocketClient.send_trade_order.__text_signature__ == "($self, op, args_json)"
    cases = [
        (lambda: BybitPublicWebSocketClient("spot", timeout=0), ValueError,
         "WebSocket timeout must be a positive finite number."),
        (lambda: BybitPublicWebSocketClient("spot", timeout=float("nan")), ValueError,
         "WebSocket timeout must be a positive finite number."),
        (lambda: BybitPublicWebSocketClient("spot", base_url=""), ValueError, "WebSocket URL must not be empty."),
        (lambda: BybitPublicWebSocketClient("futures"), ValueError, "unsupported Bybit WebSocket category: futures"),
        (lambda: BybitPublicWebSocketClient("futures", base_url="ws://x"), ValueError,
         "unsupported Bybit WebSocket category: futures"),
        (lambda: BybitPublicWebSocketClient(None), TypeError, None),
        (lambda: BybitPrivateWebSocketClient("  ", "s"), ValueError, "Bybit API key must not be empty."),
        (lambda: BybitPrivateWebSocketClient("k", ""), ValueError, "Bybit API secret must not be empty."),
        (lambda: BybitPrivateWebSocketClient("  ", "s", timeout=-1), ValueError,
         "WebSocket timeout must be a positive finite number."),
        (lambda: BybitPrivateWebSocketClient("k", "s", base_url=""), ValueError, "WebSocket URL must not be empty."),
    ]
    expect_errors(cases)


async def test_public_subscriptions_reach_the_host(bybit_sim):
    ws = public_client(bybit_sim, " Spot ")
    with pytest.raises(ValueError, match="^WebSocket is not connected; call connect first.$"):
        await ws.subscribe(["tickers.BTCUSDT"])
    await ws.connect()
    assert await ws.subscribe(["tickers.BTCUSDT"]) == "2"  # the failed send used id 1
    assert await ws.subscribe_ticker("ETH-USDT-SPOT") == "3"
    assert await ws.subscribe_trades("BTCUSDT") == "4"
    assert await ws.subscribe_orderbook("BTCUSDT") == "5"
    assert await ws.subscribe_klines("BTCUSDT", "1h") == "6"
    assert await ws.unsubscribe(["tickers.BTCUSDT"]) == "7"
    assert await ws.ping() == "8"
    frames = bybit_sim.wait_frames(7)
    assert frames[0] == ("/v5/public/spot", '{"req_id":"2","op":"subscribe","args":["tickers.BTCUSDT"]}')
    assert [m["args"][0] for m in texts(frames[1:5])] == [
        "tickers.ETHUSDT", "publicTrade.BTCUSDT", "orderbook.1.BTCUSDT", "kline.60.BTCUSDT"]
    assert frames[6][1] == '{"req_id":"8","op":"ping"}'
    acks = [json.loads(await ws.recv()) for _ in range(7)]
    assert [a["req_id"] for a in acks] == ["2", "3", "4", "5", "6", "7", "8"]
    assert isinstance(await asyncio.wait_for(ws.ping(), 2), str)
    # The host has the last ping before the next test counts its frames.
    assert bybit_sim.wait_frames(8)[7][1].endswith('"op":"ping"}')
    await ws.close()


@pytest.mark.parametrize(
    "category, call, exc, text",
    [
        ("spot", lambda ws: ws.subscribe([f"tickers.A{i}" for i in range(11)]), ValueError,
         "Bybit Spot WebSocket subscription requests support at most 10 topics."),
        ("linear", lambda ws: ws.subscribe(["tickers.BTC_USDT"]), ValueError,
         "unsupported Bybit WebSocket topic: tickers.BTC_USDT"),
        ("option", lambda ws: ws.subscribe_orderbook("BTC-27DEC24-100000-C", 1), ValueError,
         "unsupported Bybit orderbook depth 1 for option WebSocket category."),
        ("spread", lambda ws: ws.subscribe_klines("X", "1m"), ValueError,
         "Bybit spread WebSocket does not provide kline streams."),
        ("linear", lambda ws: ws.subscribe([]), ValueError, "at least one Bybit WebSocket topic is required."),
    ],
)
async def test_public_refusals_raise_when_awaited(bybit_sim, category, call, exc, text):
    ws = public_client(bybit_sim, category)
    await ws.connect()
    with pytest.raises(exc) as info:
        await call(ws)
    assert str(info.value) == text
    await ws.close()
    assert bybit_sim.frames == []


def test_argument_errors_at_call_time():
    ws = BybitPublicWebSocketClient("spot", base_url="ws://127.0.0.1:9")
    with pytest.raises(TypeError):
        ws.subscribe("tickers.BTCUSDT")
    with pytest.raises(OverflowError):
        ws.subscribe_orderbook("BTCUSDT", -1)
    priv = BybitPrivateWebSocketClient("k", "s", base_url="ws://127.0.0.1:9/v5/trade")
    with pytest.raises(ValueError, match="^invalid Bybit trade args JSON: "):
        priv.send_trade_order("order.create", '{"symbol":')


async def test_busy_accessors_while_a_receive_waits(bybit_sim):
    table = ProductTable([{"exchange": "bybit", "exchange_symbol": "PEPEUSDT", "product_symbol": "1000PEPE-USDT-SPOT",
                           "product_type": "spot", "exchange_type": "spot"}])
    pub = public_client(bybit_sim, "spot")
    await pub.connect()
    pending = asyncio.ensure_future(pub.recv())
    await asyncio.sleep(0.1)
    with pytest.raises(RuntimeError, match=r"^Bybit WebSocket client is busy; try again later\.$"):
        pub.set_product_table(table)
    bybit_sim.push('{"topic":"tickers.X","data":{}}')
    assert await pending == b'{"topic":"tickers.X","data":{}}'
    assert pub.set_product_table(table) is None
    await pub.subscribe_ticker("1000PEPE-USDT-SPOT")
    assert bybit_sim.wait_frames(1)[0][1] == '{"req_id":"1","op":"subscribe","args":["tickers.PEPEUSDT"]}'
    await pub.close()

    priv = private_client(bybit_sim)
    assert priv.is_authenticated() is False
    await priv.connect()
    assert priv.is_authenticated() is True
    pending = asyncio.ensure_future(priv.recv())
    await asyncio.sleep(0.1)
    with pytest.raises(RuntimeError, match=r"^Bybit WebSocket client is busy\.$"):
        priv.is_authenticated()
    await cancel_and_wait(pending)
    await asyncio.sleep(0.05)
    assert priv.is_authenticated() is True
    await priv.close()
    assert priv.is_authenticated() is False


async def test_auth_message_is_signed_as_bybit_checks_it(bybit_sim):
    ws = private_client(bybit_sim)
    before = int(time.time() * 1000)
    await ws.connect()
    (path, text), = bybit_sim.wait_frames(1)
    msg = json.loads(text)
    assert path == "/v5/private" and list(msg) == ["req_id", "op", "args"]
    key, expires, signature = msg["args"]
    assert key == KEY and before + 1000 <= expires <= before + 6000
    assert signature == hmac.new(SECRET.encode(), f"GET/realtime{expires}".encode(), hashlib.sha256).hexdigest()
    assert bybit_sim.logins == [True]
    assert await ws.subscribe_orders() == "2"
    assert await ws.subscribe_executions() == "3"
    assert await ws.subscribe_positions() == "4"
    assert await ws.subscribe_wallet() == "5"
    assert [m["args"] for m in texts(bybit_sim.wait_frames(5)[1:])] == [["order"], ["execution"], ["position"], ["wallet"]]
    with pytest.raises(ValueError, match="^Bybit trade WebSocket must be connected and authenticated.$"):
        await ws.send_trade_order("order.create", '{"symbol":"BTCUSDT"}')
    await ws.close()


@pytest.mark.parametrize("mode", ["reject", "code"])
async def test_refused_authentication(bybit_sim, mode):
    bybit_sim.login_mode = mode
    ws = private_client(bybit_sim)
    with pytest.raises(RuntimeError) as info:
        await ws.connect()
    assert str(info.value).startswith("runtime error: Bybit WebSocket auth rejected: {")
    assert ws.is_authenticated() is False
    bybit_sim.login_mode = "accept"
    await ws.auth()  # the connection stayed open
    assert ws.is_authenticated() is True
    await ws.close()


async def test_trade_endpoint_orders(bybit_sim):
    ws = private_client(bybit_sim, "/v5/trade")
    with pytest.raises(ValueError, match="^Bybit trade WebSocket must be connected and authenticated.$"):
        await ws.send_trade_order("order.create", '{"symbol":"BTCUSDT"}')
    await ws.connect()
    assert ws.is_authenticated() is True
    with pytest.raises(ValueError, match="^Bybit trade WebSocket does not support topic subscriptions; use the private"):
        await ws.subscribe_orders()
    with pytest.raises(ValueError, match="^Bybit trade order args must be a JSON object.$"):
        await ws.send_trade_order("order.cancel", "[]")
    with pytest.raises(ValueError, match="^unsupported Bybit trade operation: order.Create$"):
        await ws.send_trade_order("order.Create", "{}")
    order = '{"category":"linear","symbol":"BTCUSDT","side":"Buy","orderType":"Limit","qty":"0.010","price":"25000","orderLinkId":"x1"}'
    assert await ws.send_trade_order("order.create", order) == "2"
    assert await ws.ping() == "3"
    frames = texts(bybit_sim.wait_frames(3))
    assert list(frames[0]) == ["reqId", "op", "args"]
    assert list(frames[1]) == ["reqId", "header", "op", "args"]
    assert list(frames[1]["header"]) == ["X-BAPI-TIMESTAMP"] and frames[1]["header"]["X-BAPI-TIMESTAMP"].isdigit()
    assert frames[1]["args"] == [json.loads(order)]
    assert list(frames[2]) == ["req_id", "op"]
    # The authentication answer was read by connect; the order's answer and the pong follow.
    answers = [json.loads(await ws.recv()) for _ in range(2)]
    assert answers[0]["reqId"] == "2" and answers[0]["data"]["orderLinkId"] == "x1"
    assert answers[1]["op"] == "ping" and answers[1]["req_id"] == "3"
    await ws.close()


async def test_reconnect_after_the_host_drops_the_connection(bybit_sim):
    ws = public_client(bybit_sim, "linear")
    await ws.connect()
    bybit_sim.drop_after_subscribe = True
    await ws.subscribe(["tickers.BTCUSDT"])
    with pytest.raises((RuntimeError, ValueError)) as info:
        for _ in range(2):
            assert json.loads(await ws.recv())["op"] == "subscribe"
    assert str(info.value) in ("request transport failed: WebSocket connection closed.",
                               "WebSocket is not connected; call connect first.")
    bybit_sim.drop_after_subscribe = False
    await ws.connect()
    assert await ws.subscribe(["tickers.ETHUSDT"]) == "2"
    assert texts(bybit_sim.wait_frames(2))[1]["args"] == ["tickers.ETHUSDT"]
    assert bybit_sim.paths == ["/v5/public/linear", "/v5/public/linear"]
    await ws.close()


async def test_cancelled_recv_leaves_the_socket_usable(bybit_sim):
    ws = public_client(bybit_sim, "linear")
    await ws.connect()
    with pytest.raises(asyncio.TimeoutError):
        await asyncio.wait_for(ws.recv(), 0.2)
    bybit_sim.push("first")
    assert await ws.recv() == b"first"
    receiving = asyncio.ensure_future(ws.recv())
    await asyncio.sleep(0.05)
    queued = asyncio.ensure_future(ws.subscribe(["tickers.X"]))
    await asyncio.sleep(0.05)
    queued.cancel()
    await asyncio.sleep(0.05)
    bybit_sim.push("second")
    assert await receiving == b"second"
    assert await ws.subscribe(["tickers.Y"]) == "1"  # the cancelled one never ran
    await ws.close()


async def test_receive_time_out(bybit_sim):
    ws = public_client(bybit_sim, "inverse", timeout=0.3)
    await ws.connect()
    with pytest.raises(RuntimeError, match="^request transport failed: WebSocket receive timed out.$"):
        await ws.recv()
    await ws.close()
