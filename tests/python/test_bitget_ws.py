import asyncio
import base64
import hashlib
import hmac
import inspect
import json
import time

import pytest

from checks import cancel_and_wait, expect_errors
from vorn._native import BitgetPrivateWebSocketClient, BitgetPublicWebSocketClient, ProductTable

KEY, SECRET, PASSPHRASE = "sim-key", "sim-secret", "sim-pass"
UTA_ORDER = '[{"symbol":"BTCUSDT","orderType":"limit","qty":"0.01","price":"25000","side":"buy","clientOid":"c-1"}]'
CLASSIC_ORDER = '{"orderType":"limit","side":"buy","size":"0.01","price":"25000","force":"gtc","clientOid":"c-2"}'


def public_client(sim, inst_type="spot", path="/v2/ws/public", **kw):
    return BitgetPublicWebSocketClient(inst_type, timeout=kw.pop("timeout", 2.0), base_url=sim.ws_url(path), **kw)


def private_client(sim, path="/v2/ws/private", **kw):
    return BitgetPrivateWebSocketClient(KEY, SECRET, PASSPHRASE, timeout=kw.pop("timeout", 2.0),
                                        base_url=sim.ws_url(path), **kw)


def sent(sim, n):
    return [json.loads(t) for _, t in sim.wait_frames(n)]


def test_signatures_and_construction_errors():
    assert str(inspect.signature(BitgetPublicWebSocketClient)) == "(inst_type, timeout=10.0, base_url=None)"
    assert str(inspect.signature(BitgetPrivateWebSocketClient)) == (
        "(api_key, api_secret, passphrase, timeout=10.0, base_url=None)")
    assert BitgetPublicWebSocketClient.subscribe_orderbook.__text_signature__ == "($self, product_symbol, depth=5)"
    assert BitgetPrivateWebSocketClient.trade_request.__text_signature__ == (
        "($self, id, topic, args, category=None, request_time=None)")
    assert BitgetPrivateWebSocketClient.subscribe_channel.__text_signature__ == (
        "($self, inst_type, channel, inst_id=None, coin=None)")
    assert BitgetPrivateWebSocketClient.is_logged_in.__text_signature__ == "($self)"
    cases = [
        (lambda: BitgetPublicWebSocketClient("spot", timeout=0), ValueError,
         "WebSocket timeout must be a positive finite number."),
        (lambda: BitgetPublicWebSocketClient("bogus", timeout=-1), ValueError,
         "WebSocket timeout must be a positive finite number."),
        (lambda: BitgetPublicWebSocketClient("spot", base_url=""), ValueError, "WebSocket URL must not be empty."),
        (lambda: BitgetPublicWebSocketClient("options"), ValueError,
         "unsupported Bitget WebSocket instrument type: OPTIONS"),
        (lambda: BitgetPublicWebSocketClient(None), TypeError, None),
        (lambda: BitgetPrivateWebSocketClient(" ", "s", "p"), ValueError, None),
        (lambda: BitgetPrivateWebSocketClient("k", "s", "p", timeout=float("nan")), ValueError,
         "WebSocket timeout must be a positive finite number."),
        (lambda: BitgetPrivateWebSocketClient("k", "s", "p", base_url=""), ValueError,
         "WebSocket URL must not be empty."),
        (lambda: BitgetPrivateWebSocketClient("k", "s"), TypeError, None),
    ]
    expect_errors(cases)


async def test_public_subscriptions_reach_the_host(bitget_sim):
    ws = public_client(bitget_sim, " mix ")
    with pytest.raises(ValueError, match="^WebSocket is not connected; call connect first.$"):
        await ws.subscribe_ticker("BTCUSDT")
    await ws.connect()
    await ws.subscribe_ticker("BTC-USDT-SWAP")
    await ws.subscribe_trades("ETH-USDT-SPOT")
    await ws.subscribe_orderbook("btc-usdc-swap")
    await ws.subscribe_orderbook("BTCUSDT", 15)
    await ws.subscribe_orderbook("BTCUSDT", 400)
    await ws.subscribe_klines("BTC-USD-SWAP", "1H")
    await ws.subscribe_channel(" index-price ", "BTCUSDT")
    await ws.unsubscribe_channel("ticker", "BTC-USDT-SWAP")
    await ws.ping()
    frames = bitget_sim.wait_frames(9)
    assert frames[0] == ("/v2/ws/public",
                         '{"op":"subscribe","args":[{"instType":"USDT-FUTURES","channel":"ticker","instId":"BTCUSDT"}]}')
    assert [(m["op"], m["args"][0]) for m in (json.loads(t) for _, t in frames[1:8])] == [
        ("subscribe", {"instType": "SPOT", "channel": "trade", "instId": "ETHUSDT"}),
        ("subscribe", {"instType": "USDT-FUTURES", "channel": "books5", "instId": "BTCUSDC"}),
        ("subscribe", {"instType": "USDT-FUTURES", "channel": "books15", "instId": "BTCUSDT"}),
        ("subscribe", {"instType": "USDT-FUTURES", "channel": "books", "instId": "BTCUSDT"}),
        ("subscribe", {"instType": "COIN-FUTURES", "channel": "candle1H", "instId": "BTCUSD"}),
        ("subscribe", {"instType": "USDT-FUTURES", "channel": "index-price", "instId": "BTCUSDT"}),
        ("unsubscribe", {"instType": "USDT-FUTURES", "channel": "ticker", "instId": "BTCUSDT"}),
    ]
    assert frames[8][1] == "ping"
    acks = [json.loads(await ws.recv()) for _ in range(8)]
    assert [a["event"] for a in acks] == ["subscribe"] * 7 + ["unsubscribe"]
    assert acks[0]["arg"]["instId"] == "BTCUSDT"
    assert await ws.recv() == b"pong"
    await ws.close()


async def test_uta_public_socket_uses_topics(bitget_sim):
    ws = public_client(bitget_sim, "spot", "/v3/ws/public")
    await ws.connect()
    await ws.subscribe_trades("BTC-USDT-SPOT")
    await ws.subscribe_orderbook("BTCUSDT", 50)
    await ws.subscribe_klines("ETHUSDT", "1m")
    assert [m["args"][0] for m in sent(bitget_sim, 3)] == [
        {"instType": "spot", "topic": "publicTrade", "symbol": "BTCUSDT"},
        {"instType": "spot", "topic": "books50", "symbol": "BTCUSDT"},
        {"instType": "spot", "topic": "kline", "symbol": "ETHUSDT", "interval": "1m"},
    ]
    with pytest.raises(ValueError, match=r"^Bitget UTA orderbook depth must be 1, 5 or 50, got 15\.$"):
        await ws.subscribe_orderbook("BTCUSDT", 15)
    await ws.close()


@pytest.mark.parametrize(
    "call, text",
    [
        (lambda ws: ws.subscribe_channel("candles", "BTCUSDT"), "unsupported Bitget WebSocket channel: candles"),
        (lambda ws: ws.subscribe_channel("ticker", "BTC_USDT"), "unsupported Bitget instrument ID: BTC_USDT"),
        (lambda ws: ws.subscribe_channel("ticker", "  "), "Bitget instrument ID must not be empty."),
        (lambda ws: ws.subscribe_klines("BTCUSDT", "2m"), "unsupported Bitget kline interval: 2m"),
        (lambda ws: ws.subscribe_orderbook("BTCUSDT", 0), "Bitget orderbook depth must be greater than zero."),
        (lambda ws: ws.subscribe_channel("auction", "BTC-USDC-SWAP"), "Bitget auction channel only supports SPOT."),
    ],
)
async def test_public_refusals_send_nothing(bitget_sim, call, text):
    ws = public_client(bitget_sim)
    await ws.connect()
    with pytest.raises(ValueError) as info:
        await call(ws)
    assert str(info.value) == text
    await ws.close()
    assert bitget_sim.frames == []


def test_argument_errors_at_call_time():
    ws = BitgetPublicWebSocketClient("spot", base_url="ws://127.0.0.1:9")
    with pytest.raises(OverflowError):
        ws.subscribe_orderbook("BTCUSDT", -1)
    with pytest.raises(OverflowError):
        ws.subscribe_orderbook("BTCUSDT", 2**32)
    with pytest.raises(TypeError):
        ws.subscribe_ticker(5)
    priv = BitgetPrivateWebSocketClient("k", "s", "p", base_url="ws://127.0.0.1:9")
    with pytest.raises(ValueError):
        priv.trade_request("1", "place-order", '[{"symbol":', "spot")
    with pytest.raises(ValueError):
        priv.classic_trade_request("1", "SPOT", "BTCUSDT", "place-order", "{")
    with pytest.raises(OverflowError):
        priv.trade_request("1", "place-order", "[]", "spot", -1)


async def test_login_is_signed_as_bitget_checks_it(bitget_sim):
    ws = private_client(bitget_sim)
    assert ws.is_logged_in() is False
    before = time.time()
    await ws.connect()
    assert ws.is_logged_in() is True
    (path, text), = bitget_sim.wait_frames(1)
    msg = json.loads(text)
    assert path == "/v2/ws/private" and msg["op"] == "login"
    (arg,) = msg["args"]
    assert list(arg) == ["apiKey", "passphrase", "timestamp", "sign"]
    assert (arg["apiKey"], arg["passphrase"]) == (KEY, PASSPHRASE)
    assert int(before) <= int(arg["timestamp"]) <= int(time.time())
    prehash = arg["timestamp"] + "GET" + "/user/verify"
    assert arg["sign"] == base64.b64encode(hmac.new(SECRET.encode(), prehash.encode(), hashlib.sha256).digest()).decode()
    assert bitget_sim.logins == [True]
    await ws.close()
    assert ws.is_logged_in() is False
    await ws.connect()  # a closed client connects and logs in again
    assert ws.is_logged_in() is True and bitget_sim.logins == [True, True]
    await ws.close()


async def test_refused_login_keeps_the_connection(bitget_sim):
    bitget_sim.login_mode = "reject"
    ws = private_client(bitget_sim)
    with pytest.raises(RuntimeError, match=r"Bitget WebSocket login rejected: \{.*30005"):
        await ws.connect()
    assert ws.is_logged_in() is False
    with pytest.raises(ValueError, match="^Bitget classic trading requires a logged-in V2 private connection.$"):
        await ws.classic_trade_request("r1", "SPOT", "BTCUSDT", "place-order", CLASSIC_ORDER)
    bitget_sim.login_mode = "accept"
    await ws.login()
    assert ws.is_logged_in() is True
    wrong = BitgetPrivateWebSocketClient(KEY, "other", PASSPHRASE, timeout=2.0, base_url=bitget_sim.ws_url("/v2/ws/private"))
    with pytest.raises(RuntimeError, match="login rejected"):
        await wrong.connect()
    assert bitget_sim.logins == [True, True, False]
    await wrong.close()
    await ws.close()


async def test_classic_private_topics_and_filters(bitget_sim):
    ws = private_client(bitget_sim)
    await ws.connect()
    await ws.subscribe_orders()
    await ws.subscribe_orders("spot", "btcusdt")
    await ws.subscribe_fills()
    await ws.subscribe_positions("COIN-FUTURES")
    await ws.subscribe_account("SPOT")
    await ws.subscribe_equity()
    await ws.subscribe_channel("USDT-FUTURES", "orders-algo", "Default")
    await ws.subscribe_channel("SPOT", "account", coin="default")
    await ws.unsubscribe_channel("SPOT", "orders", "BTCUSDT")
    assert [(m["op"], m["args"]) for m in sent(bitget_sim, 10)[1:]] == [
        ("subscribe", [{"instType": "USDT-FUTURES", "channel": "orders", "instId": "default"}]),
        ("subscribe", [{"instType": "SPOT", "channel": "orders", "instId": "BTCUSDT"}]),
        ("subscribe", [{"instType": "USDT-FUTURES", "channel": "fill", "instId": "default"}]),
        ("subscribe", [{"instType": "COIN-FUTURES", "channel": "positions", "instId": "default"}]),
        ("subscribe", [{"instType": "SPOT", "channel": "account", "coin": "default"}]),
        ("subscribe", [{"instType": "USDT-FUTURES", "channel": "equity"}]),
        ("subscribe", [{"instType": "USDT-FUTURES", "channel": "orders-algo", "instId": "default"}]),
        ("subscribe", [{"instType": "SPOT", "channel": "account", "coin": "default"}]),
        ("unsubscribe", [{"instType": "SPOT", "channel": "orders", "instId": "BTCUSDT"}]),
    ]
    refusals = [
        (ws.subscribe_channel("SPOT", "orders"), "Bitget spot orders channel requires an instId or default."),
        (ws.subscribe_account("SPOT", "USDT"), "Bitget classic account channel requires coin=default."),
        (ws.subscribe_positions("SPOT"),
         "Bitget futures positions channel requires instId=default and does not support a coin filter."),
        (ws.subscribe_equity("SPOT"), "Bitget equity channel supports futures instrument types without filters."),
        (ws.subscribe_channel("SPOT", "ord ers", "BTCUSDT"), "unsupported Bitget private WebSocket channel: ord ers"),
        (ws.subscribe_channel("SPOT", "account", coin="US1"), "unsupported Bitget coin: US1"),
        (ws.subscribe_channel("OPTIONS", "orders", "BTCUSDT"), "unsupported Bitget WebSocket instrument type: OPTIONS"),
        (ws.unsubscribe_channel("SPOT", "orders", "BTC-USDT"), "unsupported Bitget instrument ID: BTC-USDT"),
        (ws.subscribe_channel("UTA", "order"),
         "Bitget instType=UTA topics require the UTA V3 private WebSocket (/v3/ws/private)."),
        (ws.subscribe_reality_orderbook("BTCUSDT"),
         "Bitget Reality orderbook requires an authenticated UTA V3 private WebSocket."),
        (ws.trade_request("r1", "place-order", UTA_ORDER, "spot"),
         "Bitget UTA trading requires a logged-in V3 private connection."),
        (ws.classic_trade_request("r1", "SPOT", "BTCUSDT", "amend-order", CLASSIC_ORDER),
         "Bitget WebSocket: unsupported classic trading channel"),
        (ws.classic_trade_request("r1", "USDT-FUTURES", "BTCUSDT", "place-order", CLASSIC_ORDER),
         "Bitget WebSocket: marginCoin must be a non-empty string"),
    ]
    for awaitable, text in refusals:
        with pytest.raises(ValueError) as info:
            await awaitable
        assert str(info.value) == text
    await asyncio.sleep(0.05)
    assert len(bitget_sim.frames) == 10
    await ws.close()


async def test_classic_order_entry(bitget_sim):
    ws = private_client(bitget_sim)
    await ws.connect()
    await ws.classic_trade_request("r1", "SPOT", "BTCUSDT", "place-order", CLASSIC_ORDER)
    msg = sent(bitget_sim, 2)[1]
    assert msg == {"op": "trade", "args": [{"id": "r1", "instType": "SPOT", "instId": "BTCUSDT",
                                            "channel": "place-order", "params": json.loads(CLASSIC_ORDER)}]}
    answer = json.loads(await ws.recv())
    assert answer["event"] == "trade" and answer["arg"][0]["params"]["clientOid"] == "c-2"
    await ws.close()


async def test_uta_private_socket(bitget_sim):
    ws = private_client(bitget_sim, "/v3/ws/private")
    with pytest.raises(ValueError, match="^Bitget UTA trading requires a logged-in V3 private connection.$"):
        await ws.trade_request("r1", "place-order", UTA_ORDER, "spot")
    await ws.connect()
    await ws.subscribe_orders()
    await ws.subscribe_fills()
    await ws.subscribe_positions()
    await ws.subscribe_account()
    await ws.subscribe_reality_orderbook("btcusdt")
    await ws.unsubscribe_reality_orderbook("BTCUSDT")
    await ws.trade_request("r1", "place-order", UTA_ORDER, "spot", 1700000000000)
    msgs = sent(bitget_sim, 8)
    assert [m["args"] for m in msgs[1:5]] == [[{"instType": "UTA", "topic": t}]
                                              for t in ("order", "fill", "position", "account")]
    assert msgs[5] == {"op": "subscribe", "args": [{"instType": "UTA", "topic": "reality-orderbook", "symbol": "BTCUSDT"}]}
    assert msgs[6]["op"] == "unsubscribe"
    assert msgs[7] == {"op": "trade", "id": "r1", "topic": "place-order", "args": json.loads(UTA_ORDER),
                       "category": "spot", "requestTime": "1700000000000"}
    for _ in range(6):
        await ws.recv()
    answer = json.loads(await ws.recv())
    assert answer["id"] == "r1" and answer["args"] == [{"orderId": "1213193981948866560", "clientOid": "c-1"}]
    refusals = [
        (ws.subscribe_equity(), "Bitget UTA has no equity topic; subscribe to the UTA account topic instead."),
        (ws.subscribe_orders("UTA", "BTCUSDT"),
         "Bitget UTA private topics cover all products and do not support instId or coin filters."),
        (ws.subscribe_orders("SPOT", "BTCUSDT"), "Bitget UTA V3 private WebSocket only accepts instType=UTA topics."),
        (ws.classic_trade_request("r2", "SPOT", "BTCUSDT", "place-order", CLASSIC_ORDER),
         "Bitget classic trading requires a logged-in V2 private connection."),
        (ws.trade_request("r2", "place-order", UTA_ORDER), "Bitget WebSocket: category is required for placing orders"),
        (ws.trade_request("r2", "place-order", "[]", "spot"), "Bitget WebSocket: invalid number of trading arguments"),
        (ws.trade_request("r2", "cancel-order", '[{"orderId":"1"}]', "spot", 1),
         "Bitget WebSocket: requestTime is only supported for place-order"),
        (ws.trade_request("r2", "place-order", UTA_ORDER, "SPOT"), "Bitget WebSocket: invalid lowercase category"),
    ]
    for awaitable, text in refusals:
        with pytest.raises(ValueError) as info:
            await awaitable
        assert str(info.value) == text
    await asyncio.sleep(0.05)
    assert len(bitget_sim.frames) == 8
    await ws.close()


async def test_product_table_and_busy_accessors(bitget_sim):
    table = ProductTable([{"exchange": "bitget", "exchange_symbol": "PEPEUSDT", "product_symbol": "1000PEPE-USDT-SWAP",
                           "product_type": "perp", "exchange_type": "USDT-FUTURES"}])
    pub = public_client(bitget_sim, "spot")
    await pub.connect()
    pending = asyncio.ensure_future(pub.recv())
    await asyncio.sleep(0.1)
    with pytest.raises(RuntimeError, match=r"^Bitget WebSocket client is busy; try again later\.$"):
        pub.set_product_table(table)
    bitget_sim.push('{"event":"x"}')
    assert await pending == b'{"event":"x"}'
    assert pub.set_product_table(table) is None
    await pub.subscribe_ticker("1000PEPE-USDT-SWAP")
    assert sent(bitget_sim, 1)[0]["args"] == [{"instType": "USDT-FUTURES", "channel": "ticker", "instId": "PEPEUSDT"}]
    await pub.close()

    priv = private_client(bitget_sim)
    await priv.connect()
    pending = asyncio.ensure_future(priv.recv())
    await asyncio.sleep(0.1)
    with pytest.raises(RuntimeError, match=r"^Bitget WebSocket client is busy\.$"):
        priv.is_logged_in()
    await cancel_and_wait(pending)
    await asyncio.sleep(0.05)
    assert priv.is_logged_in() is True
    await priv.ping()  # the cancelled receive left the socket usable
    assert await priv.recv() == b"pong"
    await priv.close()


async def test_pushes_arrive_in_order_and_a_drop_ends_the_stream(bitget_sim):
    bitget_sim.push_on_subscribe = 3
    ws = public_client(bitget_sim)
    await ws.connect()
    await ws.subscribe_ticker("BTC-USDT-SPOT")
    ack = json.loads(await ws.recv())
    assert ack["event"] == "subscribe"
    pushes = [json.loads(await ws.recv()) for _ in range(3)]
    assert [p["ts"] for p in pushes] == [1700000000000, 1700000000001, 1700000000002]
    assert pushes[0]["arg"] == ack["arg"] and pushes[0]["data"][0]["instId"] == "BTCUSDT"
    await ws.close()

    bitget_sim.push_on_subscribe = 0
    bitget_sim.drop_after_subscribe = True
    ws = public_client(bitget_sim)
    await ws.connect()
    await ws.subscribe_ticker("BTC-USDT-SPOT")
    await ws.recv()  # the acknowledgement, then the host closes
    with pytest.raises(RuntimeError):
        await ws.recv()
    bitget_sim.drop_after_subscribe = False
    await ws.connect()  # connecting again opens a new socket
    await ws.subscribe_ticker("ETH-USDT-SPOT")
    assert json.loads(await ws.recv())["arg"]["instId"] == "ETHUSDT"
    await ws.close()


async def test_a_stalled_host_times_the_login_out(bitget_sim):
    bitget_sim.ws_stall = True
    ws = private_client(bitget_sim, timeout=0.3)
    started = time.monotonic()
    with pytest.raises(RuntimeError):
        await ws.connect()
    assert time.monotonic() - started < 3 and ws.is_logged_in() is False
    await ws.close()


async def test_before_connect_and_topic_defaults(bitget_sim):
    ws = private_client(bitget_sim, "/v3/ws/private")
    assert await ws.close() is None  # never connected
    for call in (ws.recv, ws.ping):
        with pytest.raises(ValueError, match="^WebSocket is not connected; call connect first.$"):
            await call()
    # The order-entry message is checked before the connection.
    with pytest.raises(ValueError, match="^Bitget WebSocket: unsupported trading topic$"):
        await ws.trade_request("r1", "place", UTA_ORDER, "spot")
    await ws.connect()
    await ws.subscribe_positions(" uta ")  # the UTA test trims and ignores case
    await ws.unsubscribe_channel("UTA", "order")
    assert [(m["op"], m["args"]) for m in sent(bitget_sim, 3)[1:]] == [
        ("subscribe", [{"instType": "UTA", "topic": "position"}]),
        ("unsubscribe", [{"instType": "UTA", "topic": "order"}]),
    ]
    with pytest.raises(ValueError, match="^unsupported Bitget WebSocket instrument type: $"):
        await ws.subscribe_orders("")
    with pytest.raises(ValueError, match="^Bitget instrument ID must not be empty.$"):
        await ws.subscribe_orders("USDT-FUTURES", "")
    await ws.close()
