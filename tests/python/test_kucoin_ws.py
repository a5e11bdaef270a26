import asyncio
import inspect
import json
import socket
import threading

import pytest

from checks import cancel_and_wait, expect_errors
from sim.kucoin_server import KEY, PASSPHRASE, PRIVATE_TOKEN, PUBLIC_TOKEN, SECRET, sign
from vorn._native import KucoinPrivateWebSocketClient, KucoinProWebSocketClient, KucoinPublicWebSocketClient


def public_client(sim, **kw):
    return KucoinPublicWebSocketClient(timeout=kw.pop("timeout", 2.0), spot_http_base_url=sim.rest_url,
                                       futures_http_base_url=sim.futures_url, **kw)


def private_client(sim, secret=SECRET, **kw):
    return KucoinPrivateWebSocketClient(KEY, secret, PASSPHRASE, timeout=kw.pop("timeout", 2.0),
                                        spot_http_base_url=sim.rest_url, futures_http_base_url=sim.futures_url, **kw)


def pro_client(sim, profile, credentials=True, **kw):
    creds = {"api_key": KEY, "api_secret": SECRET, "passphrase": PASSPHRASE} if credentials else {}
    return KucoinProWebSocketClient(profile, timeout=kw.pop("timeout", 2.0), base_url=sim.pro_url(profile),
                                    **creds, **kw)


def sent(sim, n):
    return [json.loads(t) for _, t in sim.wait_frames(n)]


def test_signatures_and_construction_errors():
    assert str(inspect.signature(KucoinPublicWebSocketClient)) == (
        "(timeout=10.0, spot_http_base_url=None, futures_http_base_url=None, market=None)")
    assert str(inspect.signature(KucoinPrivateWebSocketClient)) == (
        "(api_key, api_secret, passphrase, timeout=10.0, spot_http_base_url=None, futures_http_base_url=None, "
        "market=None)")
    assert str(inspect.signature(KucoinProWebSocketClient)) == (
        "(profile='public_spot', api_key=None, api_secret=None, passphrase=None, timeout=10.0, base_url=None)")
    assert KucoinPublicWebSocketClient.subscribe_klines.__text_signature__ == "($self, product_symbol, interval)"
    assert KucoinProWebSocketClient.send_operation.__text_signature__ == "($self, id, operation, args)"
    timeout_text = "WebSocket timeout must be a positive finite number."
    cases = [
        (lambda: KucoinPublicWebSocketClient(timeout=0), ValueError, timeout_text),
        (lambda: KucoinPublicWebSocketClient(timeout=float("nan")), ValueError, timeout_text),
        (lambda: KucoinPublicWebSocketClient(timeout=0, market="margin"), ValueError, timeout_text),
        (lambda: KucoinPublicWebSocketClient(market="margin"), ValueError, "unsupported KuCoin market: margin"),
        (lambda: KucoinPublicWebSocketClient(market=" spot "), ValueError, "unsupported KuCoin market:  spot "),
        (lambda: KucoinPublicWebSocketClient(market="broker"), ValueError,
         "Broker management has no Classic WebSocket market"),
        (lambda: KucoinPublicWebSocketClient(market=1), TypeError, None),
        (lambda: KucoinPrivateWebSocketClient(None, "s", "p"), TypeError, None),
        (lambda: KucoinPrivateWebSocketClient("  ", "s", "p"), ValueError, "KuCoin API key must not be empty."),
        (lambda: KucoinPrivateWebSocketClient("  ", "s", "p", market="margin"), ValueError,
         "unsupported KuCoin market: margin"),
        (lambda: KucoinPrivateWebSocketClient("k", "s", " ", market="broker"), ValueError,
         "Broker management has no Classic WebSocket market"),
        (lambda: KucoinPrivateWebSocketClient("k", "s", " "), ValueError, "KuCoin API passphrase must not be empty."),
        (lambda: KucoinProWebSocketClient(api_key="k"), ValueError, "Supply all three KuCoin credentials together."),
        (lambda: KucoinProWebSocketClient(api_key="k", timeout=0), ValueError,
         "Supply all three KuCoin credentials together."),
        (lambda: KucoinProWebSocketClient("nope", timeout=0), ValueError, timeout_text),
        (lambda: KucoinProWebSocketClient("Public_spot"), ValueError, "Unknown KuCoin Pro WS profile."),
        (lambda: KucoinProWebSocketClient("private"), ValueError,
         "Private KuCoin Pro WS requires key, secret and passphrase."),
        (lambda: KucoinProWebSocketClient("trade", "k", "s", "   "), ValueError, "KuCoin credential must not be empty."),
        (lambda: KucoinProWebSocketClient(base_url=""), ValueError, "WebSocket URL must not be empty."),
    ]
    expect_errors(cases)
    for market in ("FUTURES", "Futures", "swap", "wallet", "contract"):
        KucoinPublicWebSocketClient(market=market, timeout=5)
    pro = KucoinProWebSocketClient()
    assert pro.url() == "wss://x-push-spot.kucoin.com" and pro.is_connected() is False


@pytest.mark.parametrize(
    "profile, url",
    [
        ("public_spot", "wss://x-push-spot.kucoin.com"),
        ("public_futures", "wss://x-push-futures.kucoin.com"),
        ("private", "wss://wsapi-push.kucoin.com"),
        ("trade", "wss://wsapi.kucoin.com/v2/private"),
        ("trade_v1", "wss://wsapi.kucoin.com/v1/private"),
    ],
)
def test_pro_default_url_per_profile(profile, url):
    assert KucoinProWebSocketClient(profile, "k", "s", "p").url() == url


async def test_public_socket_fetches_a_token_then_subscribes(kc_sim):
    ws = public_client(kc_sim)
    with pytest.raises(ValueError, match="^WebSocket is not connected; call connect first.$"):
        await ws.subscribe("/market/ticker:BTC-USDT")
    with pytest.raises(TypeError):
        ws.subscribe(5)
    assert await ws.connect() is None
    [token_request] = kc_sim.requests
    assert (token_request["method"], token_request["target"], token_request["signed"]) == (
        "POST", "/api/v1/bullet-public", False)
    [opened] = kc_sim.wait_connects(1)
    assert opened["path"] == "/spot" and opened["query"] == {"token": PUBLIC_TOKEN, "connectId": "vorn-2"}
    assert await ws.subscribe_ticker(" btc-usdt ") == "vorn-3"
    assert await ws.subscribe_klines("BTC-USDT-SPOT", "6hour") == "vorn-4"
    assert await ws.unsubscribe("  /market/match:BTC-USDT,ETH-USDT ") == "vorn-5"
    with pytest.raises(ValueError, match="^unsupported KuCoin kline interval: 1month$"):
        await ws.subscribe_klines("BTC-USDT", "1month")
    with pytest.raises(ValueError, match="^KuCoin Spot WebSocket does not support product: BTC-USDT-PERP$"):
        await ws.subscribe_trades("BTC-USDT-PERP")
    # Refused before a message was built: no id spent.
    assert await ws.ping() == "vorn-6"
    frames = [t for _, t in kc_sim.wait_frames(4)]
    assert frames == [
        '{"id":"vorn-3","type":"subscribe","topic":"/market/ticker:BTC-USDT","privateChannel":false,"response":true}',
        '{"id":"vorn-4","type":"subscribe","topic":"/market/candles:BTC-USDT_6hour","privateChannel":false,"response":true}',
        '{"id":"vorn-5","type":"unsubscribe","topic":"/market/match:BTC-USDT,ETH-USDT","privateChannel":false,"response":true}',
        '{"id":"vorn-6","type":"ping"}',
    ]
    received = [json.loads(await ws.recv()) for _ in range(7)]
    assert received[0] == {"id": "vorn-2", "type": "welcome"}
    assert {"id": "vorn-3", "type": "ack"} in received and {"id": "vorn-6", "type": "pong"} in received
    assert any(m.get("topic") == "/market/ticker:BTC-USDT" and m["type"] == "message" for m in received)
    # A live socket: connect again does nothing.
    await ws.connect()
    assert len(kc_sim.requests) == 1
    await ws.close()
    await ws.close()
    await ws.connect()
    assert len(kc_sim.requests) == 2
    assert kc_sim.wait_connects(2)[1]["query"]["connectId"] == "vorn-7"
    await ws.close()


async def test_futures_socket_topics_and_mixed_case_symbols(kc_sim):
    ws = public_client(kc_sim, market="swap")
    await ws.connect()
    assert kc_sim.requests[0]["market"] == "futures" and kc_sim.wait_connects(1)[0]["path"] == "/futures"
    await ws.subscribe_ticker("Btc-usdt-perp")
    await ws.subscribe_orderbook("xbtusdtm")
    await ws.subscribe_klines("eth-usdt-swap", "1month")
    assert [m["topic"] for m in sent(kc_sim, 3)] == [
        "/contractMarket/tickerV2:XBTUSDTM", "/contractMarket/level2:XBTUSDTM",
        "/contractMarket/limitCandle:ETHUSDTM_1month"]
    with pytest.raises(ValueError, match="^KuCoin Futures WebSocket does not support product: BTC-USDT$"):
        await ws.subscribe_trades("BTC-USDT")
    await ws.close()


async def test_private_socket_signs_its_token_request(kc_sim):
    ws = private_client(kc_sim)
    await ws.connect()
    [token_request] = kc_sim.requests
    assert token_request["target"] == "/api/v1/bullet-private" and token_request["signature_ok"]
    assert kc_sim.wait_connects(1)[0]["query"]["token"] == PRIVATE_TOKEN
    assert await ws.subscribe_orders() == "vorn-2"
    assert await ws.subscribe_balances() == "vorn-3"
    assert [(m["topic"], m["privateChannel"]) for m in sent(kc_sim, 2)] == [
        ("/spotMarket/tradeOrders", True), ("/account/balance", True)]
    await ws.close()
    futures = private_client(kc_sim, market="futures")
    await futures.connect()
    await futures.subscribe_orders()
    await futures.subscribe_balances()
    assert [m["topic"] for m in sent(kc_sim, 4)[2:]] == ["/contractMarket/tradeOrders", "/contractAccount/wallet"]
    await futures.close()
    refused = private_client(kc_sim, secret="wrong")
    with pytest.raises(RuntimeError) as info:
        await refused.connect()
    assert str(info.value) == "HTTP request failed with status 401: KUCOIN API Error: [400005] Invalid KC-API-SIGN"


async def test_token_answers_without_a_token_or_endpoint(kc_sim):
    ws = public_client(kc_sim)
    kc_sim.token_answer = "error"
    with pytest.raises(RuntimeError) as info:
        await ws.connect()
    assert str(info.value) == "HTTP request failed with status 200: KUCOIN API Error: [400003] KC-API-KEY not exists"
    kc_sim.token_answer = "no_endpoint"
    with pytest.raises(RuntimeError) as info:
        await ws.connect()
    assert str(info.value) == "failed to decode response: KuCoin WebSocket endpoint missing."
    kc_sim.token_answer = "ok"
    await ws.connect()
    # A token request that failed took no id.
    assert kc_sim.wait_connects(1)[0]["query"]["connectId"] == "vorn-1"
    await ws.close()


async def test_refused_connects_show_no_token_or_signature(kc_sim):
    kc_sim.refuse_handshake = True
    for ws, token in ((public_client(kc_sim), PUBLIC_TOKEN), (private_client(kc_sim), PRIVATE_TOKEN)):
        with pytest.raises(RuntimeError) as info:
            await ws.connect()
        text = str(info.value) + repr(info.value) + repr(ws)
        assert text.startswith("request transport failed: WebSocket connect failed:")
        assert token not in text and "token=" not in text
    pro = pro_client(kc_sim, "trade_v1")
    with pytest.raises(RuntimeError) as info:
        await pro.connect()
    text = str(info.value) + repr(info.value)
    assert sign(SECRET, PASSPHRASE) not in text and "sign=" not in text and "passphrase=" not in text
    assert pro.url() == kc_sim.pro_url("trade_v1")
    # A host that never answers the handshake: the time-out names the host, not the URL with its token.
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(4)
    try:
        kc_sim.refuse_handshake = False
        kc_sim.endpoint_override = f"ws://127.0.0.1:{listener.getsockname()[1]}/silent"
        ws = public_client(kc_sim, timeout=0.5)
        with pytest.raises(RuntimeError) as info:
            await ws.connect()
        assert str(info.value) == (
            f"request transport failed: WebSocket connect timed out: ws://127.0.0.1:{listener.getsockname()[1]}")
    finally:
        listener.close()


async def test_host_drop_then_a_new_connect(kc_sim):
    ws = public_client(kc_sim)
    await ws.connect()
    kc_sim.drop_after_subscribe = True
    await ws.subscribe_ticker("BTC-USDT")
    assert json.loads(await ws.recv())["type"] == "welcome"
    assert json.loads(await ws.recv())["type"] == "ack"
    with pytest.raises(RuntimeError, match="^request transport failed: WebSocket connection closed.$"):
        await ws.recv()
    with pytest.raises(ValueError, match="^WebSocket is not connected; call connect first.$"):
        await ws.subscribe_ticker("BTC-USDT")
    kc_sim.drop_after_subscribe = False
    await ws.connect()
    assert len(kc_sim.requests) == 2
    await ws.subscribe_ticker("BTC-USDT")
    assert json.loads(await ws.recv())["type"] == "welcome"
    await ws.close()


async def test_cancelled_receive_leaves_the_socket_usable_and_receives_queue(kc_sim):
    ws = public_client(kc_sim)
    await ws.connect()
    assert json.loads(await ws.recv())["type"] == "welcome"
    waiting = asyncio.ensure_future(ws.recv())
    await asyncio.sleep(0.1)
    await cancel_and_wait(waiting)
    await ws.subscribe_ticker("BTC-USDT")
    # Two receives started together: each gets its own frame.
    first, second = await asyncio.gather(ws.recv(), ws.recv())
    assert sorted(json.loads(m)["type"] for m in (first, second)) == ["ack", "message"]
    await ws.close()


async def test_pro_public_profiles(kc_sim):
    spot = pro_client(kc_sim, "public_spot", credentials=False)
    with pytest.raises(ValueError, match="^Connect and authenticate before sending KuCoin messages.$"):
        await spot.subscription('{"channel":"ticker","tradeType":"SPOT"}', True)
    with pytest.raises(ValueError, match="^Invalid JSON: "):
        spot.subscription("{", True)
    welcome = json.loads(await spot.connect())
    assert welcome["message"] == "welcome" and spot.is_connected()
    await spot.subscription('{"action":"x","channel":"ticker","tradeType":"SPOT","symbol":"BTC-USDT"}', True)
    await spot.subscription('{"channel":"callAuctionInfo","symbol":"BTC-USDT"}', False)
    refusals = [
        ('[]', "Subscription must be an object."),
        ('{"channel":" "}', "Subscription requires channel."),
        ('{"channel":"mark-price","symbol":"XBTUSDTM"}', "tradeType does not match this public connection."),
        ('{"channel":"ticker","tradeType":"FUTURES"}', "tradeType does not match this public connection."),
        ('{"channel":"ticker"}', "Subscription requires tradeType."),
        ('{"channel":"balance","accountType":"UNIFIED"}', "tradeType does not match this public connection."),
        ('{"channel":"balance"}', "Balance subscriptions require accountType."),
    ]
    for message, text in refusals:
        with pytest.raises(ValueError) as info:
            await spot.subscription(message, True)
        assert str(info.value) == text
    with pytest.raises(ValueError, match="^Operation is unsupported on this KuCoin trade profile.$"):
        await spot.send_operation("1", "uta.order", '{"symbol":"BTC-USDT"}')
    await spot.ping("")
    assert [t for _, t in kc_sim.wait_frames(3)] == [
        '{"action":"SUBSCRIBE","channel":"ticker","tradeType":"SPOT","symbol":"BTC-USDT"}',
        '{"channel":"callAuctionInfo","symbol":"BTC-USDT","action":"UNSUBSCRIBE"}',
        '{"id":"","op":"ping"}',
    ]
    futures = pro_client(kc_sim, "public_futures", credentials=False)
    await futures.connect()
    await futures.subscription('{"channel":"mark-price","symbol":"XBTUSDTM"}', True)
    assert kc_sim.wait_frames(4)[3][1] == '{"channel":"mark-price","symbol":"XBTUSDTM","action":"SUBSCRIBE"}'
    await spot.close()
    assert spot.is_connected() is False
    await futures.close()


async def test_pro_private_login_and_a_second_connect_opens_a_new_connection(kc_sim):
    ws = pro_client(kc_sim, "private")
    first = json.loads(await ws.connect())
    assert first["message"] == "welcome" and kc_sim.logins == [True]
    login = json.loads(kc_sim.wait_frames(1)[0][1])
    assert list(login) == ["op", "kc-api-key", "kc-api-timestamp", "kc-api-sign", "kc-api-passphrase"]
    assert login["kc-api-passphrase"] == sign(SECRET, PASSPHRASE)
    # connect on a live socket: a new connection, its own welcome and login.
    second = json.loads(await ws.connect())
    assert second["message"] == "welcome" and kc_sim.logins == [True, True]
    assert kc_sim.paths == ["/pro/private", "/pro/private"]
    await ws.subscription('{"channel":"balance","accountType":" "}', True)
    assert json.loads(kc_sim.wait_frames(3)[2][1])["action"] == "SUBSCRIBE"
    assert json.loads(await ws.recv())["code"] == "200000"
    await ws.close()
    kc_sim.login_mode = "reject"
    with pytest.raises(RuntimeError, match=r"^runtime error: KuCoin Pro WS authentication rejected\.$"):
        await ws.connect()
    assert ws.is_connected() is False
    with pytest.raises(ValueError, match="^Connect and authenticate before sending KuCoin messages.$"):
        await ws.ping("1")


async def test_pro_public_second_connect_reads_a_fresh_welcome(kc_sim):
    ws = pro_client(kc_sim, "public_spot", credentials=False)
    await ws.connect()
    await ws.subscription('{"channel":"ticker","tradeType":"SPOT"}', True)
    await asyncio.sleep(0.2)  # data frames now wait on the first stream
    assert json.loads(await ws.connect())["message"] == "welcome"
    assert ws.is_connected() and kc_sim.paths == ["/pro/spot", "/pro/spot"]
    await ws.close()


async def test_pro_trade_profiles(kc_sim):
    trade = pro_client(kc_sim, "trade")
    assert json.loads(await trade.connect()) == {"data": "welcome"}
    await trade.send_operation("o1", "uta.order", '{"symbol":"BTC-USDT","price":"0.50","size":"2"}')
    await trade.send_operation("c1", "uta.cancel", '{"orderId":"","clientOid":"x"}')
    await trade.send_operation("o6", "uta.order", '{"symbol":"BTC-USDT","price":"0","size":"2"}')
    refusals = [
        (("o2", "spot.order", '{"a":1}'), "Operation is unsupported on this KuCoin trade profile."),
        (("  ", "uta.order", '{"a":1}'), "Trading requires an id and nonempty documented args shape."),
        (("o3", "uta.order", "{}"), "Trading requires an id and nonempty documented args shape."),
        (("o4", "uta.cancel", '{"orderId":" "}'), "Cancel/amend requires orderId or clientOid."),
        (("o5", "uta.order", '{"symbol":"BTC-USDT","price":"1e2"}'), "price requires a plain decimal string"),
    ]
    for args, text in refusals:
        with pytest.raises(ValueError) as info:
            await trade.send_operation(*args)
        assert str(info.value) == text
    with pytest.raises(ValueError, match="^Trade connections do not accept subscriptions.$"):
        await trade.subscription('{"channel":"ticker","tradeType":"SPOT"}', True)
    frames = [t for _, t in kc_sim.wait_frames(4)]
    assert json.loads(frames[0])["op"] == "auth"
    assert frames[1:] == ['{"id":"o1","op":"uta.order","args":{"symbol":"BTC-USDT","price":"0.50","size":"2"}}',
                          '{"id":"c1","op":"uta.cancel","args":{"orderId":"","clientOid":"x"}}',
                          '{"id":"o6","op":"uta.order","args":{"symbol":"BTC-USDT","price":"0","size":"2"}}']
    await trade.close()

    v1 = pro_client(kc_sim, "trade_v1")
    assert json.loads(await v1.connect()) == {"data": "welcome"}
    opened = kc_sim.wait_connects(2)[-1]
    assert opened["accepted"] and set(opened["query"]) == {"apikey", "timestamp", "sign", "passphrase"}
    assert kc_sim.logins == [True, True] and v1.url() == kc_sim.pro_url("trade_v1")
    await v1.send_operation("m1", "futures.multi_order", '[{"symbol":"XBTUSDTM","price":"1","size":"1"}]')
    with pytest.raises(ValueError, match="^price requires a plain decimal string$"):
        await v1.send_operation("m2", "futures.multi_order", '[{"symbol":"XBTUSDTM","price":"1,5"}]')
    await v1.close()
    kc_sim.challenge = "string_timestamp"
    with pytest.raises(RuntimeError, match=r"^runtime error: Invalid KuCoin V1 session challenge\.$"):
        await v1.connect()
    kc_sim.challenge = "not_json"
    with pytest.raises(RuntimeError, match="^failed to decode response: "):
        await v1.connect()
    assert v1.is_connected() is False


async def test_pro_accessors_are_busy_while_a_receive_waits(kc_sim):
    ws = pro_client(kc_sim, "public_spot", credentials=False, timeout=1.0)
    await ws.connect()
    waiting = asyncio.ensure_future(ws.recv())
    await asyncio.sleep(0.1)
    with pytest.raises(RuntimeError, match="^KuCoin Pro WS is busy.$"):
        ws.url()
    with pytest.raises(RuntimeError, match="^KuCoin Pro WS is busy.$"):
        ws.is_connected()
    with pytest.raises(RuntimeError, match="^request transport failed: WebSocket receive timed out.$"):
        await waiting
    assert ws.is_connected()
    await ws.close()
