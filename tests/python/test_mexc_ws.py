import asyncio
import hashlib
import hmac
import inspect
import json

import pytest

from checks import cancel_and_wait
import vorn
from sim.mexc_server import API_KEY, API_SECRET
from vorn._native import MexcFuturesWebSocketClient, MexcPrivateWebSocketClient, MexcPublicWebSocketClient


def futures(sim, creds=True, **kw):
    if creds:
        kw.update(api_key=API_KEY, api_secret=API_SECRET)
    return MexcFuturesWebSocketClient(timeout=kw.pop("timeout", 2.0), base_url=sim.ws_base + "/edge", **kw)


def sent(sim, n):
    return [json.loads(t) for _, t in sim.wait_frames(n)]


def test_registration_and_signatures():
    names = [n for n in vorn._native.__all__ if n.startswith("Mexc")]
    assert names == ["MexcHttpClient", "MexcFuturesWebSocketClient", "MexcPublicWebSocketClient",
                     "MexcPrivateWebSocketClient"]
    assert str(inspect.signature(MexcFuturesWebSocketClient)) == (
        "(timeout=10.0, base_url=None, api_key=None, api_secret=None)")
    for name in ("subscribe", "unsubscribe"):
        assert getattr(MexcFuturesWebSocketClient, name).__text_signature__ == (
            "($self, channel, product_symbol=None, interval=None, step=None)")
    assert MexcFuturesWebSocketClient.set_private_filters.__text_signature__ == "($self, filters)"


@pytest.mark.parametrize("kwargs, text", [
    ({"timeout": 0}, "WebSocket timeout must be a positive finite number."),
    ({"base_url": "  "}, "WebSocket URL must not be empty."),
    ({"api_key": "k"}, "provide both api_key and api_secret"),
    ({"api_key": "k", "api_secret": ""}, "MEXC: API key and secret must not be empty"),
])
def test_constructor_errors(kwargs, text):
    with pytest.raises(ValueError) as info:
        MexcFuturesWebSocketClient(**kwargs)
    assert str(info.value) == text


async def test_login_signature_subscriptions_and_filters(mexc_sim):
    mexc_sim.push_on_subscribe = 1
    mexc_sim.events_before_login = 3
    ws = futures(mexc_sim)
    await ws.connect()
    (login,) = sent(mexc_sim, 1)
    assert mexc_sim.logins == [True]
    assert list(login) == ["method", "subscribe", "param"] and login["method"] == "login"
    assert list(login["param"]) == ["apiKey", "reqTime", "signature"]
    text = API_KEY + login["param"]["reqTime"]
    assert login["param"]["signature"] == hmac.new(API_SECRET.encode(), text.encode(), hashlib.sha256).hexdigest()
    # The events that came before the acknowledgement come first, oldest first.
    assert [json.loads(await ws.recv())["data"]["n"] for _ in range(3)] == [0, 1, 2]
    await ws.subscribe("kline", "BTC-USDT-SWAP", "15m")
    await ws.subscribe("depth.step", "ETH_USDT", step="0.5")
    await ws.subscribe("tickers")
    await ws.subscribe("contract")
    await ws.unsubscribe("kline", "BTC_USDT")
    await ws.set_private_filters('[{"filter":"order","rules":["BTC-USDT-SWAP","ETH_USDT"]},{"filter":"asset"}]')
    await ws.ping()
    frames = sent(mexc_sim, 8)[1:]
    assert frames == [
        {"method": "sub.kline", "param": {"symbol": "BTC_USDT", "interval": "Min15"}, "gzip": False},
        {"method": "sub.depth.step", "param": {"symbol": "ETH_USDT", "step": "0.5"}, "gzip": False},
        {"method": "sub.tickers", "param": {}, "gzip": False},
        {"method": "sub.contract"},
        {"method": "unsub.kline", "param": {"symbol": "BTC_USDT"}, "gzip": False},
        {"method": "personal.filter", "param": {"filters": [{"filter": "order", "rules": ["BTC_USDT", "ETH_USDT"]},
                                                           {"filter": "asset"}]}},
        {"method": "ping"},
    ]
    ack = json.loads(await ws.recv())
    assert ack["channel"] == "rs.sub.kline"
    push = json.loads(await ws.recv())
    assert push["channel"] == "push.kline" and push["symbol"] == "BTC_USDT"
    await ws.close()


@pytest.mark.parametrize("call, text", [
    (lambda ws: ws.subscribe("trades", "BTC_USDT"), "MEXC: unsupported futures channel"),
    (lambda ws: ws.subscribe("kline", "BTC_USDT"), "MEXC: kline subscription requires interval"),
    (lambda ws: ws.subscribe("kline", "BTC_USDT", "2m"), "MEXC: unsupported kline interval"),
    (lambda ws: ws.subscribe("deal", "BTC_USDT", "1m"), "MEXC: interval is only valid for kline"),
    (lambda ws: ws.subscribe("depth.step", "BTC_USDT"), "MEXC: depth.step requires step"),
    (lambda ws: ws.subscribe("depth.step", "BTC_USDT", step="0"), "MEXC: step must be positive"),
    (lambda ws: ws.subscribe("depth.step", "BTC_USDT", step="inf"), "MEXC: step must be positive"),
    (lambda ws: ws.subscribe("deal", "BTC_USDT", step="1"), "MEXC: step is only valid for depth.step"),
    (lambda ws: ws.subscribe("tickers", "BTC_USDT"), "MEXC: this channel does not accept a symbol"),
    (lambda ws: ws.subscribe("deal"), "MEXC: symbol is required"),
    (lambda ws: ws.subscribe("deal", "btc_usdt"), "MEXC: expected contract symbol or canonical SWAP symbol"),
    (lambda ws: ws.subscribe("deal", "BTC-USDT"), "MEXC: expected contract symbol or canonical SWAP symbol"),
    (lambda ws: ws.set_private_filters('{"filter":"order"}'), "MEXC: private filters require successful login"),
])
async def test_refusals_send_nothing(mexc_sim, call, text):
    ws = futures(mexc_sim, creds=False)
    await ws.connect()
    with pytest.raises(ValueError) as info:
        await call(ws)
    assert str(info.value) == text
    await ws.ping()
    assert sent(mexc_sim, 1) == [{"method": "ping"}]
    await ws.close()


@pytest.mark.parametrize("filters, text", [
    ('{"filter":"order"}', "MEXC: filters must be an array"),
    ('[{"filter":"order","x":1}]', "MEXC: unsupported filter field"),
    ('[{"rules":[]}]', "MEXC: filter name required"),
    ('[{"filter":"orders"}]', "MEXC: unsupported private filter"),
    ('[{"filter":"asset","rules":["BTC_USDT"]}]', "MEXC: asset and adl.level cannot be filtered by symbol"),
    ('[{"filter":"order","rules":[1]}]', "MEXC: symbol must be a string"),
])
async def test_filter_refusals_after_login(mexc_sim, filters, text):
    ws = futures(mexc_sim)
    await ws.connect()
    with pytest.raises(ValueError) as info:
        await ws.set_private_filters(filters)
    assert str(info.value) == text
    await ws.close()


def test_filters_that_are_not_json_raise_at_the_call():
    ws = MexcFuturesWebSocketClient(base_url="ws://127.0.0.1:9")
    with pytest.raises(ValueError):
        ws.set_private_filters("{nope")
    with pytest.raises(TypeError):
        ws.subscribe("deal", 5)


async def test_login_refused_too_many_events_and_reconnect(mexc_sim):
    mexc_sim.login_mode = "reject"
    ws = futures(mexc_sim)
    with pytest.raises(ValueError, match="^MEXC: futures WebSocket login rejected$"):
        await ws.connect()
    mexc_sim.login_mode = "accept"
    mexc_sim.events_before_login = 101
    with pytest.raises(ValueError, match="^MEXC: too many events before login acknowledgement$"):
        await ws.connect()
    mexc_sim.events_before_login = 100
    await ws.connect()
    assert json.loads(await ws.recv())["data"]["n"] == 0
    await ws.close()
    bad = MexcFuturesWebSocketClient(timeout=2.0, base_url=mexc_sim.ws_base + "/edge", api_key=API_KEY,
                                     api_secret="wrong")
    with pytest.raises(ValueError, match="rejected"):
        await bad.connect()
    assert mexc_sim.logins[-1] is False


async def test_drop_cancelled_recv_and_busy_order(mexc_sim):
    ws = futures(mexc_sim, creds=False)
    with pytest.raises(ValueError, match="^WebSocket is not connected; call connect first.$"):
        await ws.ping()
    await ws.connect()
    with pytest.raises(asyncio.TimeoutError):
        await asyncio.wait_for(ws.recv(), 0.2)
    await ws.ping()
    assert json.loads(await ws.recv())["channel"] == "pong"
    # A recv holds the lock; a ping asked meanwhile runs after it.
    pending = asyncio.ensure_future(ws.recv())
    await asyncio.sleep(0.05)
    ping = asyncio.ensure_future(ws.ping())
    mexc_sim.push('{"channel":"push.deal"}')
    assert json.loads(await pending)["channel"] == "push.deal"
    await ping
    # The host drops the connection; a new connect works.
    mexc_sim.drop_after_subscribe = True
    await ws.subscribe("deal", "BTC_USDT")
    with pytest.raises(RuntimeError, match="^request transport failed: "):
        while True:
            await ws.recv()
    mexc_sim.drop_after_subscribe = False
    await ws.connect()
    await ws.ping()
    await ws.close()


def public(sim, **kw):
    return MexcPublicWebSocketClient(timeout=kw.pop("timeout", 2.0), base_url=sim.ws_base + "/ws")


def private(sim, **kw):
    return MexcPrivateWebSocketClient(API_KEY, API_SECRET, timeout=kw.pop("timeout", 2.0),
                                      spot_http_base_url=sim.rest_url, ws_base_url=sim.ws_base + "/ws/", **kw)


@pytest.mark.parametrize("call, channel", [
    (lambda ws: ws.subscribe_trades("BTCUSDT"), "spot@public.aggre.deals.v3.api.pb@100ms@BTCUSDT"),
    (lambda ws: ws.subscribe_trades("btc-usdt-spot", "10ms"), "spot@public.aggre.deals.v3.api.pb@10ms@BTCUSDT"),
    (lambda ws: ws.subscribe_orderbook("ethusdt", " 100ms "), "spot@public.aggre.depth.v3.api.pb@100ms@ETHUSDT"),
    (lambda ws: ws.subscribe_book_ticker("BTCUSDT", "10ms"), "spot@public.aggre.bookTicker.v3.api.pb@10ms@BTCUSDT"),
    (lambda ws: ws.subscribe_partial_orderbook("BTCUSDT", 20), "spot@public.limit.depth.v3.api.pb@BTCUSDT@20"),
    (lambda ws: ws.subscribe_partial_orderbook("BTCUSDT"), "spot@public.limit.depth.v3.api.pb@BTCUSDT@5"),
    (lambda ws: ws.subscribe_klines("btc-usdt-spot", "15m"), "spot@public.kline.v3.api.pb@BTCUSDT@Min15"),
    (lambda ws: ws.subscribe_klines("BTCUSDT", "1M"), "spot@public.kline.v3.api.pb@BTCUSDT@Month1"),
])
async def test_public_channel_builders(mexc_sim, call, channel):
    ws = public(mexc_sim)
    await ws.connect()
    await call(ws)
    assert sent(mexc_sim, 1) == [{"method": "SUBSCRIPTION", "params": [channel]}]
    assert json.loads(await ws.recv()) == {"id": 0, "code": 0, "msg": channel}
    # The protobuf push arrives as it was sent: binary, unparsed.
    assert await ws.recv() == bytes([0x0A, len(channel)]) + channel.encode() + b"\x1a\x07BTCUSDT"
    await ws.close()


@pytest.mark.parametrize("call, text", [
    (lambda ws: ws.subscribe([]), "at least one MEXC WebSocket channel is required."),
    (lambda ws: ws.subscribe(["spot@x", "BTC_USDT"]), "unsupported MEXC WebSocket channel: BTC_USDT"),
    (lambda ws: ws.subscribe(["  "]), "MEXC WebSocket channel must not be empty."),
    (lambda ws: ws.subscribe_trades("BTC-USDT-SWAP"), "MEXC Spot WebSocket requires a SPOT product symbol: BTC-USDT-SWAP"),
    (lambda ws: ws.subscribe_trades("BTC-USDT"), "unsupported MEXC WebSocket symbol: BTC-USDT"),
    (lambda ws: ws.subscribe_trades("BTCUSDT", "10MS"), "unsupported MEXC WebSocket speed: 10MS"),
    (lambda ws: ws.subscribe_partial_orderbook("BTCUSDT", 15), "unsupported MEXC partial orderbook levels: 15"),
    (lambda ws: ws.subscribe_klines("BTCUSDT", "60m"), "unsupported MEXC kline interval: 60m"),
    (lambda ws: ws.subscribe_klines("BTCUSDT", "min15"), "unsupported MEXC kline interval: min15"),
    (lambda ws: ws.subscribe_klines(" ", "1m"), "MEXC WebSocket symbol must not be empty."),
])
async def test_public_refusals_send_nothing(mexc_sim, call, text):
    ws = public(mexc_sim)
    await ws.connect()
    with pytest.raises(ValueError) as info:
        await call(ws)
    assert str(info.value) == text
    await ws.ping()
    assert sent(mexc_sim, 1) == [{"method": "PING"}]
    await ws.close()


async def test_public_thirty_subscriptions_per_connection(mexc_sim):
    ws = public(mexc_sim)
    await ws.connect()
    await ws.subscribe([f"spot@c{i}" for i in range(29)])
    with pytest.raises(ValueError, match="^MEXC WebSocket connections support at most 30 subscriptions.$"):
        await ws.subscribe(["spot@new1", "spot@new2"])
    await ws.subscribe(["spot@new1", " spot@c0 ", "spot@new1"])
    await ws.unsubscribe(["spot@never"])
    frames = sent(mexc_sim, 3)
    assert frames[1] == {"method": "SUBSCRIPTION", "params": ["spot@new1", "spot@c0", "spot@new1"]}
    assert frames[2] == {"method": "UNSUBSCRIPTION", "params": ["spot@never"]}
    # A new connection starts with no subscriptions.
    await ws.connect()
    await ws.unsubscribe(["spot@c1"])
    await ws.subscribe(["spot@new2"])
    await ws.close()


async def test_private_listen_key_life(mexc_sim):
    ws = private(mexc_sim)
    assert ws.listen_key() is None
    with pytest.raises(ValueError, match="^MEXC listen key is missing.$"):
        await ws.keep_alive()
    key = await ws.connect()
    assert key == "sim-listen-key-1" == ws.listen_key()
    assert mexc_sim.paths[-1] == "/ws?listenKey=sim-listen-key-1"
    await ws.subscribe_deals()
    await ws.subscribe_orders()
    await ws.subscribe_account()
    assert [f["params"] for f in sent(mexc_sim, 3)] == [["spot@private.deals.v3.api.pb"],
                                                        ["spot@private.orders.v3.api.pb"],
                                                        ["spot@private.account.v3.api.pb"]]
    assert await ws.keep_alive() == key
    # A new connect deletes the key it replaces.
    second = await ws.connect()
    assert second == "sim-listen-key-1-2" and mexc_sim.listen_keys_deleted == [key]
    await ws.close()
    assert ws.listen_key() is None and mexc_sim.listen_keys_deleted == [key, second]
    requests = [r for r in mexc_sim.requests if r["path"] == "/api/v3/userDataStream"]
    assert [r["method"] for r in requests] == ["POST", "PUT", "POST", "DELETE", "DELETE"]
    for r in requests:
        assert r["signature_ok"] is True and r["headers"]["x-mexc-apikey"] == API_KEY
        names = [n for n, _ in r["params"]]
        assert names == (["timestamp"] if r["method"] == "POST" else ["listenKey", "timestamp"])
    head, _, signature = requests[1]["query"].rpartition("&signature=")
    assert head.startswith("listenKey=sim-listen-key-1&timestamp=")
    assert signature == hmac.new(API_SECRET.encode(), head.encode(), hashlib.sha256).hexdigest()


async def test_private_failed_connect_deletes_its_key(mexc_sim):
    mexc_sim.refuse_private_socket = True
    ws = private(mexc_sim)
    with pytest.raises(RuntimeError):
        await ws.connect()
    assert mexc_sim.listen_keys_deleted == ["sim-listen-key-1"] and ws.listen_key() is None


async def test_private_keep_alive_error_object_raises(mexc_sim):
    ws = private(mexc_sim)
    await ws.connect()
    mexc_sim.keep_alive_body = {"code": 730001, "msg": "listenKey not found"}
    with pytest.raises(RuntimeError, match=r"^HTTP request failed with status 200: MEXC API Error: \[730001\] "
                                           r"listenKey not found$"):
        await ws.keep_alive()
    mexc_sim.keep_alive_body = {}
    assert await ws.keep_alive() == "sim-listen-key-1"  # no key in the answer: the stored one
    await ws.close()


@pytest.mark.parametrize("method", ["subscribe", "unsubscribe"])
@pytest.mark.parametrize("channels, text", [
    ([], "at least one MEXC private WebSocket channel is required."),
    (["spot@private.deals.v3.api.pb", "BTC_USDT"], "unsupported MEXC private WebSocket channel: BTC_USDT"),
    ([" \t "], "MEXC private WebSocket channel must not be empty."),
])
async def test_private_channel_refusals_send_nothing(mexc_sim, method, channels, text):
    ws = private(mexc_sim)
    await ws.connect()
    with pytest.raises(ValueError) as info:
        await getattr(ws, method)(channels)
    assert str(info.value) == text
    await ws.ping()
    assert sent(mexc_sim, 1) == [{"method": "PING"}]
    await ws.close()


def test_private_constructor_and_busy_accessor():
    with pytest.raises(ValueError, match="^MEXC API key must not be empty.$"):
        MexcPrivateWebSocketClient(" ", "s")
    with pytest.raises(ValueError, match="^MEXC API secret must not be empty.$"):
        MexcPrivateWebSocketClient("k", "")
    with pytest.raises(ValueError, match="^MEXC WebSocket base URL must not be empty.$"):
        MexcPrivateWebSocketClient("k", "s", ws_base_url="///")
    with pytest.raises(TypeError):
        MexcPrivateWebSocketClient("k")
    with pytest.raises(TypeError):
        MexcPublicWebSocketClient(base_url="ws://127.0.0.1:9").subscribe("spot@x")


async def test_private_busy_while_recv_waits(mexc_sim):
    ws = private(mexc_sim)
    await ws.connect()
    pending = asyncio.ensure_future(ws.recv())
    await asyncio.sleep(0.05)
    with pytest.raises(RuntimeError, match="^MEXC WebSocket client is busy; try again later.$"):
        ws.listen_key()
    await cancel_and_wait(pending)
    await ws.ping()
    assert json.loads(await ws.recv())["msg"] == "PONG"
    await ws.close()
