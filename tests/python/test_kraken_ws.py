import asyncio
import base64
import hashlib
import hmac
import inspect
import json

import pytest

from checks import expect_error
import vorn
from sim.kraken_server import FUTURES_KEY, FUTURES_SECRET, SPOT_KEY, SPOT_SECRET
from vorn._native import (KrakenFuturesWebSocketClient, KrakenPrivateWebSocketClient, KrakenPublicWebSocketClient,
                          KrakenV1WebSocketClient)

CLASSES = ["KrakenV1WebSocketClient", "KrakenFuturesWebSocketClient", "KrakenPublicWebSocketClient",
           "KrakenPrivateWebSocketClient"]


def public(sim, **kw):
    return KrakenPublicWebSocketClient(timeout=kw.pop("timeout", 2.0), base_url=sim.ws_url("/v2"))


def futures(sim, creds=True, **kw):
    if creds:
        kw.update(api_key=FUTURES_KEY, api_secret=FUTURES_SECRET)
    return KrakenFuturesWebSocketClient(timeout=kw.pop("timeout", 2.0), base_url=sim.ws_url("/ws/v1"), **kw)


def private(sim, **kw):
    return KrakenPrivateWebSocketClient(SPOT_KEY, SPOT_SECRET, timeout=kw.pop("timeout", 2.0),
                                        spot_http_base_url=sim.rest_url, ws_base_url=sim.ws_url("/v2"), **kw)


def sent(sim, n):
    return [json.loads(t) for _, t in sim.wait_frames(n)]


def test_registration_and_signatures():
    names = list(vorn._native.__all__)
    assert [n for n in names if n.startswith("Kraken")] == ["KrakenHttpClient"] + CLASSES
    assert names.index("KrakenHttpClient") == names.index("HttpClient") + 1
    assert set(CLASSES) <= set(vorn.__all__)
    assert str(inspect.signature(KrakenPublicWebSocketClient)) == "(timeout=10.0, base_url=None)"
    assert str(inspect.signature(KrakenFuturesWebSocketClient)) == (
        "(timeout=10.0, base_url=None, api_key=None, api_secret=None)")
    assert str(inspect.signature(KrakenPrivateWebSocketClient)) == (
        "(api_key, api_secret, timeout=10.0, spot_http_base_url=None, ws_base_url=None)")
    assert str(inspect.signature(KrakenV1WebSocketClient)) == "(token=None, timeout=10.0, base_url=None)"
    assert KrakenPublicWebSocketClient.subscribe_klines.__text_signature__ == (
        "($self, product_symbol, interval=1, snapshot=True)")
    assert KrakenPrivateWebSocketClient.subscribe_executions.__text_signature__ == (
        "($self, snap_orders=True, snap_trades=False, order_status=True, rebased=True, ratecounter=False, users=None)")
    assert KrakenV1WebSocketClient.send_message.__text_signature__ == "($self, message, all_symbols=False)"


@pytest.mark.parametrize("make, exc, text", [
    (lambda: KrakenPublicWebSocketClient(timeout=0), ValueError, "WebSocket timeout must be a positive finite number."),
    (lambda: KrakenPublicWebSocketClient(base_url=" "), ValueError, "WebSocket URL must not be empty."),
    (lambda: KrakenFuturesWebSocketClient(api_key="k"), ValueError, "provide both api_key and api_secret"),
    (lambda: KrakenFuturesWebSocketClient(api_key=" ", api_secret="c2VjcmV0"), ValueError,
     "Kraken futures WebSocket: API key is empty"),
    (lambda: KrakenFuturesWebSocketClient(api_key="k", api_secret="c2VjcmV0MQ"), ValueError,
     "Kraken futures WebSocket: API secret must be Base64"),
    (lambda: KrakenPrivateWebSocketClient(" ", "s"), ValueError, "Kraken API key must not be empty."),
    (lambda: KrakenPrivateWebSocketClient("k", ""), ValueError, "Kraken API secret must not be empty."),
    (lambda: KrakenPrivateWebSocketClient("k", "s", timeout=float("inf")), ValueError,
     "WebSocket timeout must be a positive finite number."),
    (lambda: KrakenPrivateWebSocketClient(None, "s"), TypeError, None),
    (lambda: KrakenV1WebSocketClient(token=" "), ValueError, "Kraken WS token must not be empty."),
    (lambda: KrakenV1WebSocketClient(base_url=""), ValueError, "WebSocket URL must not be empty."),
])
def test_constructor_errors(make, exc, text):
    expect_error(make, exc, text)


async def test_public_subscribe_receive_and_reconnect(kraken_sim):
    kraken_sim.push_on_subscribe = 2
    ws = public(kraken_sim)
    with pytest.raises(ValueError, match="^WebSocket is not connected; call connect first.$"):
        await ws.recv()
    await ws.connect()
    assert await ws.subscribe_orderbook("eth-usd-spot") == 1
    assert await ws.subscribe_trades("XBT/USD") == 2
    assert await ws.subscribe_ticker("BTC-USD-SPOT", event_trigger=" bbo ") == 3
    assert await ws.subscribe_klines("BTC/USD", interval=60) == 4
    assert await ws.ping() == 5
    frames = sent(kraken_sim, 5)
    assert frames[0] == {"method": "subscribe", "params": {"channel": "book", "symbol": ["ETH/USD"], "depth": 10,
                                                           "snapshot": True}, "req_id": 1}
    assert frames[1]["params"] == {"channel": "trade", "symbol": ["XBT/USD"], "snapshot": False}
    assert frames[2]["params"]["event_trigger"] == "bbo"
    assert frames[3]["params"]["interval"] == 60
    assert frames[4] == {"method": "ping", "req_id": 5}
    first = json.loads(await ws.recv())
    assert first["method"] == "subscribe" and first["req_id"] == 1 and first["success"] is True
    assert json.loads(await ws.recv())["channel"] == "book"
    assert await ws.unsubscribe_channel("ticker", ["BTC/USD"]) == 6
    # The host drops the connection; a new connect works and the ids carry on.
    kraken_sim.drop_after_subscribe = True
    await ws.subscribe_trades("BTC/USD")
    with pytest.raises(RuntimeError, match="^request transport failed: "):
        while True:
            await ws.recv()
    await ws.connect()
    assert await ws.ping() == 8
    await ws.close()


@pytest.mark.parametrize("call, text", [
    (lambda ws: ws.subscribe_channel("book", []), "at least one Kraken WebSocket symbol is required."),
    (lambda ws: ws.subscribe_channel("level3", ["BTC/USD"]), "unsupported Kraken WebSocket channel: level3"),
    (lambda ws: ws.subscribe_trades("BTC-USD-SWAP"), "Kraken Spot WebSocket does not support non-Spot product: BTC-USD-SWAP"),
    (lambda ws: ws.subscribe_orderbook("BTC/USD", depth=20), "unsupported Kraken orderbook depth: 20"),
    (lambda ws: ws.subscribe_klines("BTC/USD", interval=2), "unsupported Kraken OHLC interval: 2"),
    (lambda ws: ws.subscribe_ticker("BTC/USD", "BBO"), "unsupported Kraken ticker event trigger: BBO"),
])
async def test_public_refusals(kraken_sim, call, text):
    ws = public(kraken_sim)
    await ws.connect()
    with pytest.raises(ValueError) as info:
        await call(ws)
    assert str(info.value) == text
    assert await ws.ping() == 1  # a refusal takes no id
    await ws.close()


def test_argument_types_raise_at_the_call():
    ws = KrakenPublicWebSocketClient(base_url="ws://127.0.0.1:9")
    with pytest.raises(TypeError):
        ws.subscribe_channel("book", "BTC/USD")
    with pytest.raises(OverflowError):
        ws.subscribe_orderbook("BTC/USD", depth=2**32)
    with pytest.raises(TypeError):
        ws.subscribe_trades("BTC/USD", snapshot=None)
    with pytest.raises(TypeError):
        KrakenFuturesWebSocketClient(base_url="ws://127.0.0.1:9").subscribe("book", "PF_XBTUSD")
    priv = KrakenPrivateWebSocketClient("k", "s", ws_base_url="ws://127.0.0.1:9")
    with pytest.raises(ValueError):
        priv.trade_request("add_order", "{")
    with pytest.raises(ValueError, match="^Invalid JSON: "):
        KrakenV1WebSocketClient(base_url="ws://127.0.0.1:9").send_message("{nope")


async def test_cancelled_recv_leaves_the_socket_usable(kraken_sim):
    ws = public(kraken_sim)
    await ws.connect()
    with pytest.raises(asyncio.TimeoutError):
        await asyncio.wait_for(ws.recv(), 0.2)
    assert await ws.ping() == 1
    assert json.loads(await ws.recv())["method"] == "pong"
    await ws.close()


def challenge_signature(challenge):
    digest = hashlib.sha256(challenge.encode()).digest()
    return base64.b64encode(hmac.new(base64.b64decode(FUTURES_SECRET), digest, hashlib.sha512).digest()).decode()


async def test_futures_challenge_login_and_private_feeds(kraken_sim):
    kraken_sim.frames_before_challenge = 3
    kraken_sim.push_on_subscribe = 1
    ws = futures(kraken_sim)
    await ws.connect()
    assert sent(kraken_sim, 1)[0] == {"event": "challenge", "api_key": FUTURES_KEY}
    early = [json.loads(await ws.recv()) for _ in range(3)]
    assert [m["n"] for m in early] == [0, 1, 2]
    await ws.subscribe("open_orders")
    await ws.subscribe("book", ["BTC-USD-SWAP"])
    frames = sent(kraken_sim, 3)
    challenge = kraken_sim.challenges[-1]
    assert frames[1] == {"event": "subscribe", "feed": "open_orders", "api_key": FUTURES_KEY,
                         "original_challenge": challenge, "signed_challenge": challenge_signature(challenge)}
    assert list(frames[1]) == ["event", "feed", "api_key", "original_challenge", "signed_challenge"]
    assert frames[2] == {"event": "subscribe", "feed": "book", "product_ids": ["PF_XBTUSD"]}
    assert kraken_sim.logins == [True]
    assert json.loads(await ws.recv()) == {"event": "subscribed", "feed": "open_orders"}
    await ws.ping()
    await ws.close()
    # A reconnect signs a new challenge.
    await ws.connect()
    await ws.subscribe("balances")
    # The frames stored while the challenge was awaited come first, then the answer.
    assert [json.loads(await ws.recv()).get("n") for _ in range(3)] == [0, 1, 2]
    assert json.loads(await ws.recv()) == {"event": "subscribed", "feed": "balances"}
    assert kraken_sim.logins == [True, True] and len(kraken_sim.challenges) == 2
    await ws.close()


async def test_futures_challenge_refused_and_silent(kraken_sim):
    kraken_sim.challenge_mode = "reject"
    ws = futures(kraken_sim, timeout=0.5)
    with pytest.raises(ValueError, match="^Kraken futures WebSocket: challenge request rejected$"):
        await ws.connect()
    kraken_sim.challenge_mode = "silent"
    with pytest.raises(ValueError, match="^Kraken futures WebSocket: challenge timed out$"):
        await ws.connect()
    with pytest.raises(ValueError, match="^WebSocket is not connected; call connect first.$"):
        await ws.recv()
    kraken_sim.challenge_mode = "answer"
    await ws.connect()
    await ws.close()
    public_only = futures(kraken_sim, creds=False)
    await public_only.connect()
    with pytest.raises(ValueError, match="^Kraken futures WebSocket: private feed requires credentials$"):
        await public_only.subscribe("fills")
    with pytest.raises(ValueError, match="^Kraken futures WebSocket: public market feed requires product_ids$"):
        await public_only.subscribe("ticker")
    await public_only.close()


async def test_private_token_subscriptions_and_trading(kraken_sim):
    ws = private(kraken_sim)
    assert ws.token() is None
    with pytest.raises(ValueError, match="^Kraken WebSocket token is missing.$"):
        await ws.subscribe_balances()
    assert await ws.connect() == "sim-ws-token"
    token_request = kraken_sim.requests[-1]
    assert token_request["path"] == "/0/private/GetWebSocketsToken" and token_request["signature_ok"] is True
    assert ws.token() == "sim-ws-token"
    assert await ws.subscribe_executions() == 1
    assert await ws.subscribe_balances(users="all") == 2
    assert await ws.subscribe_level3(["BTC-USD-SPOT"], depth=100) == 3
    assert await ws.trade_request("add_order", json.dumps(
        {"order_type": "limit", "side": "buy", "order_qty": 1.5, "symbol": "BTC/USD", "limit_price": 100})) == 4
    frames = sent(kraken_sim, 4)
    assert frames[0]["params"] == {"channel": "executions", "token": "sim-ws-token", "snap_orders": True,
                                   "snap_trades": False, "order_status": True, "rebased": True, "ratecounter": False}
    assert list(frames[1]["params"]) == ["channel", "token", "snapshot", "rebased", "users"]
    assert frames[2]["params"]["symbol"] == ["BTC/USD"] and frames[2]["params"]["depth"] == 100
    assert frames[3]["params"]["token"] == "sim-ws-token" and list(frames[3]["params"])[-1] == "token"
    answers = [json.loads(await ws.recv()) for _ in range(4)]
    assert [a["success"] for a in answers] == [True] * 4
    assert answers[3]["result"]["order_id"] == "OUF4EM-FRGI2-MQMWZD"

    refusals = [
        (lambda: ws.subscribe_balances(users="ALL"), "Kraken WebSocket users must be 'all'."),
        (lambda: ws.subscribe_level3([], depth=10), "Kraken L3 requires 1..=200 symbols and depth 10, 100 or 1000"),
        (lambda: ws.subscribe_level3(["btc/usd", "BTC/USD"]), "Kraken L3 requires distinct BASE/QUOTE pairs"),
        (lambda: ws.trade_request("cancel_after", '{"timeout":86400}'),
         "Kraken Spot WebSocket: timeout must be an integer from 0 to 86399"),
        (lambda: ws.trade_request("add_order", '{"order_type":"limit","side":"buy","symbol":"B/U","order_qty":"1"}'),
         "Kraken Spot WebSocket: quantity must be a positive JSON number"),
        (lambda: ws.trade_request("batch_add", '{"symbol":"B/U","orders":[]}'),
         "Kraken Spot WebSocket: batch_add requires 2..=15 orders"),
        (lambda: ws.trade_request("amend_order", '{"order_id":"X","deadline":"t"}'),
         "Kraken Spot WebSocket: amend requires a quantity or price change"),
        (lambda: ws.trade_request("cancel_order", '{}'),
         "Kraken Spot WebSocket: cancel list is empty or exceeds batch limit 50"),
        (lambda: ws.trade_request("cancel_all", '{"symbol":"B/U"}'),
         "Kraken Spot WebSocket: unsupported or deprecated trading parameter"),
    ]
    for call, text in refusals:
        with pytest.raises(ValueError) as info:
            await call()
        assert str(info.value) == text
    assert await ws.ping() == 5
    await ws.close()
    assert ws.token() == "sim-ws-token"
    kraken_sim.ws_token = "second-token"
    assert await ws.connect() == "second-token"
    assert await ws.unsubscribe_executions() == 6
    await ws.close()


async def test_private_busy_token_accessor(kraken_sim):
    ws = private(kraken_sim)
    await ws.connect()
    pending = asyncio.ensure_future(ws.recv())
    await asyncio.sleep(0.1)
    with pytest.raises(RuntimeError, match="^Kraken WebSocket client is busy; try again later.$"):
        ws.token()
    kraken_sim.push('{"channel":"heartbeat"}')
    assert await pending == b'{"channel":"heartbeat"}'
    assert ws.token() == "sim-ws-token"
    await ws.close()


async def test_private_token_failures(kraken_sim):
    kraken_sim.ws_token = "   "
    ws = private(kraken_sim)
    with pytest.raises(RuntimeError, match="^failed to decode response: Kraken WebSocket token missing.$"):
        await ws.connect()
    bad = KrakenPrivateWebSocketClient(SPOT_KEY, FUTURES_SECRET, spot_http_base_url=kraken_sim.rest_url,
                                       ws_base_url=kraken_sim.ws_url("/v2"))
    with pytest.raises(RuntimeError, match="^HTTP request failed with status 200: EAPI:Invalid signature$"):
        await bad.fetch_token()


async def test_v1_messages_refused_and_accepted(kraken_sim):
    pub = KrakenV1WebSocketClient(timeout=2.0, base_url=kraken_sim.ws_url("/v1"))
    priv = KrakenV1WebSocketClient(token="sess", timeout=2.0, base_url=kraken_sim.ws_url("/v1"))
    assert pub.url() == kraken_sim.ws_url("/v1") and not pub.is_connected()
    assert KrakenV1WebSocketClient().url() == "wss://ws.kraken.com/"
    assert KrakenV1WebSocketClient(token="t").url() == "wss://ws-auth.kraken.com/"
    refusals = [
        (pub, '{"event":"Ping"}', False, "Unsupported Kraken V1 event."),
        (priv, '{"event":"cancelAll"}', False, "Only account-wide cancellations require all_symbols=true."),
        (pub, '{"event":"addOrder","ordertype":"limit","type":"buy","pair":"XBT/USD","volume":"1"}', False,
         "Trading requires a private session token."),
        (priv, '{"event":"addOrder","ordertype":"limit","type":"buy","volume":"1"}', False, "addOrder requires pair."),
        (priv, '{"event":"addOrder","ordertype":"limit","type":"buy","pair":"XBT/USD","volume":"1","price":"abc"}',
         False, "price requires a plain decimal string"),
        (priv, '{"event":"cancelOrder","txid":[]}', False, "cancelOrder requires nonempty txid."),
        (pub, '{"event":"subscribe","subscription":{"name":"*"}}', False, "Wildcard applies only to unsubscribe."),
        (pub, '{"event":"subscribe","subscription":{"name":"ownTrades"}}', False,
         "Private subscriptions require a session token."),
        (priv, '{"event":"subscribe","subscription":{"name":"book"}}', False,
         "Use a public V1 connection for market subscriptions."),
    ]
    for ws, message, all_symbols, text in refusals:
        with pytest.raises(ValueError) as info:
            await ws.send_message(message, all_symbols)
        assert str(info.value) == text
    await pub.connect()
    await priv.connect()
    assert pub.is_connected()
    await pub.send_message('{"event":"ping","reqid":7}')
    await pub.send_message('{"event":"unsubscribe","subscription":{"name":"*"}}')
    await priv.send_message('{"event":"subscribe","subscription":{"name":"ownTrades"}}')
    await priv.send_message('{"event":"addOrder","ordertype":"limit","type":"buy","pair":"XBT/USD","volume":"1",'
                            '"price":"+1.5%"}')
    await priv.send_message('{"event":"cancelAll"}', all_symbols=True)
    frames = sent(kraken_sim, 5)
    texts = sorted(json.dumps(f, sort_keys=True) for f in frames)
    assert json.dumps({"event": "ping", "reqid": 7}, sort_keys=True) in texts
    assert {"event": "subscribe", "subscription": {"name": "ownTrades", "token": "sess"}} in frames
    assert {"event": "cancelAll", "token": "sess"} in frames
    assert json.loads(await pub.recv()) == {"event": "pong", "reqid": 7}
    await pub.close()
    await priv.close()
    assert not pub.is_connected()


async def test_v1_busy_accessors(kraken_sim):
    ws = KrakenV1WebSocketClient(timeout=2.0, base_url=kraken_sim.ws_url("/v1"))
    await ws.connect()
    pending = asyncio.ensure_future(ws.recv())
    await asyncio.sleep(0.1)
    for accessor in (ws.url, ws.is_connected):
        with pytest.raises(RuntimeError, match="^Kraken V1 WS is busy.$"):
            accessor()
    kraken_sim.push('{"event":"heartbeat"}')
    assert await pending == b'{"event":"heartbeat"}'
    assert ws.is_connected()
    await ws.close()
