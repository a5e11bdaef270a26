"""The Hyperliquid socket classes against the simulated exchange."""

import asyncio
import json

import pytest

from checks import cancel_and_wait
from vorn import HyperliquidHttpClient, HyperliquidPrivateWebSocketClient, HyperliquidPublicWebSocketClient, ProductTable

KEY = "0x0123456789012345678901234567890123456789012345678901234567890123"
USER = "0x00000000000000000000000000000000000000AA"
ORDERS = json.dumps([{"a": 0, "b": True, "p": "65432.1", "s": "0.001", "r": False, "t": {"limit": {"tif": "Gtc"}},
                     "c": "0x00000000000000000000000000000001"}])


def test_signatures_and_construction():
    assert HyperliquidPublicWebSocketClient.__text_signature__ == "(testnet=False, timeout=10.0, base_url=None)"
    assert HyperliquidPrivateWebSocketClient.__text_signature__ == "(user, testnet=False, timeout=10.0, base_url=None)"
    assert HyperliquidPublicWebSocketClient.subscribe_l2_book.__text_signature__ == "($self, product_symbol, n_sig_figs=None, mantissa=None)"
    for bad in (0, -1.0, float("nan")):
        with pytest.raises(ValueError, match=r"^WebSocket timeout must be a positive finite number\.$"):
            HyperliquidPublicWebSocketClient(timeout=bad)
    with pytest.raises(ValueError, match=r"^WebSocket URL must not be empty\.$"):
        HyperliquidPrivateWebSocketClient("bad", base_url="  ")
    assert HyperliquidPrivateWebSocketClient(" " + USER + " ").user() == USER.lower()


def test_sign_order_matches_the_sdk_and_the_rest_signer():
    text = HyperliquidPrivateWebSocketClient.sign_order(ORDERS, "na", 1700000000000, KEY)
    env = json.loads(text)
    # hyperliquid-python-sdk 0.24.0, sign_l1_action over the same order (tests/vectors/hyperliquid_signing.json).
    assert env["signature"] == {"r": "0x4c47b2a4813f1640956e0df9e9f028df0b4153065d1bfc24beae659737ea93f2",
                                "s": "0x751197915b3a4b66d0f1547c349b90633fab0d574d7c0c106ea0f98f450d41fa", "v": 27}
    assert list(env) == ["action", "nonce", "signature"] and " " not in text
    assert HyperliquidPrivateWebSocketClient.sign_order(ORDERS, "na", 1700000000000, KEY) == text
    cancel = json.loads(HyperliquidPrivateWebSocketClient.sign_cancel('[{"o":123456789,"a":0},{"a":10107,"o":1}]', 1700000000005, KEY))
    assert cancel["action"] == {"type": "cancel", "cancels": [{"a": 0, "o": 123456789}, {"a": 10107, "o": 1}]}
    full = json.loads(HyperliquidPrivateWebSocketClient.sign_cancel('[{"a":1,"o":2}]', 5, KEY, testnet=True,
                                                                    vault_address="0x1719884eb866cb12b2287399b15f7db5e7d775ea",
                                                                    expires_after=9))
    assert list(full) == ["action", "nonce", "signature", "vaultAddress", "expiresAfter"]
    with pytest.raises(ValueError, match=r"^invalid order grouping$"):
        HyperliquidPrivateWebSocketClient.sign_order("not json", "NA", 1, KEY)
    with pytest.raises(ValueError, match=r"^cancel a must be unsigned$"):
        HyperliquidPrivateWebSocketClient.sign_cancel('[{"a":-1,"o":7}]', 1, KEY)
    with pytest.raises(OverflowError):
        HyperliquidPrivateWebSocketClient.sign_cancel('[{"a":1,"o":7}]', -1, KEY)


def test_sign_order_equals_the_rest_signature_as_the_exchange_checks_it(hl_sim):
    # The same order through the REST client and through sign_order at the nonce the REST client chose
    # (another key than the host's wallet: the host is told not to refuse it).
    hl_sim.check_signatures = False
    rest = HyperliquidHttpClient(endpoint=hl_sim.rest_url, wallet_address="0x14791697260e4c9a71f18484c9f997b308e59325",
                                 private_key=KEY)
    rest.private_request_json("place_order", [("product_symbol", '["BTC",0]'), ("isBuy", "true"), ("price", "65432.10"),
                                              ("size", "0.001"), ("reduceOnly", "false"), ("tif", "Gtc"),
                                              ("cloid", "0x00000000000000000000000000000001")])
    body = json.loads(hl_sim.requests[-1]["body"])
    assert body == json.loads(HyperliquidPrivateWebSocketClient.sign_order(ORDERS, "na", body["nonce"], KEY))


async def test_public_subscriptions_posts_and_frames(hl_sim):
    ws = HyperliquidPublicWebSocketClient(timeout=2.0, base_url=hl_sim.ws_url)
    with pytest.raises(ValueError, match=r"^WebSocket is not connected; call connect first\.$"):
        await ws.recv()
    await ws.connect()
    await ws.subscribe_trades("btc-usd-swap")
    await ws.subscribe_bbo("@107")
    await ws.subscribe_active_asset_ctx("ETH")
    await ws.subscribe_klines("BTC", " 1M ")
    await ws.subscribe_l2_book("BTC", n_sig_figs=5, mantissa=2)
    await ws.subscribe_orderbook("BTC")
    await ws.subscribe_all_mids(dex="xyz")
    await ws.subscribe(b'{"type":"trades","coin":"SOL"}')
    await ws.unsubscribe(bytearray(b'{"type":"trades","coin":"SOL"}'))
    await ws.post_info(7, '{"type":"meta"}')
    frames = hl_sim.wait_frames(10)
    assert frames == [
        '{"method":"subscribe","subscription":{"type":"trades","coin":"BTC"}}',
        '{"method":"subscribe","subscription":{"type":"bbo","coin":"@107"}}',
        '{"method":"subscribe","subscription":{"type":"activeAssetCtx","coin":"ETH"}}',
        '{"method":"subscribe","subscription":{"type":"candle","coin":"BTC","interval":"1M"}}',
        '{"method":"subscribe","subscription":{"type":"l2Book","coin":"BTC","nSigFigs":5,"mantissa":2}}',
        '{"method":"subscribe","subscription":{"type":"l2Book","coin":"BTC"}}',
        '{"method":"subscribe","subscription":{"type":"allMids","dex":"xyz"}}',
        '{"method":"subscribe","subscription":{"type":"trades","coin":"SOL"}}',
        '{"method":"unsubscribe","subscription":{"type":"trades","coin":"SOL"}}',
        '{"method":"post","id":7,"request":{"type":"info","payload":{"type":"meta"}}}',
    ]
    answers = [json.loads(await ws.recv()) for _ in range(10)]
    assert answers[0] == {"channel": "subscriptionResponse", "data": json.loads(frames[0])}
    assert answers[9]["channel"] == "post" and answers[9]["data"]["id"] == 7
    hl_sim.ping()  # answered on the way by the next receive
    hl_sim.push(b"\x01binary")
    assert await ws.recv() == b"\x01binary"
    await ws.close()


@pytest.mark.parametrize("call,text", [
    (lambda ws: ws.subscribe_l2_book("BTC", mantissa=2), "Hyperliquid l2Book mantissa requires nSigFigs to be 5."),
    (lambda ws: ws.subscribe_klines("BTC", "1H"), "unsupported Hyperliquid candle interval: 1H"),
    (lambda ws: ws.subscribe_trades("BTC-USDC-SPOT"),
     "cannot safely resolve Hyperliquid spot coin for BTC-USDC-SPOT; load a product table or pass the official raw coin"),
    (lambda ws: ws.post_info(0, "[]"), "Hyperliquid WebSocket: payload must be an object"),
    (lambda ws: ws.subscribe(b"[]"), "Hyperliquid WebSocket subscription must be a JSON object."),
])
async def test_public_refusals_raise_when_awaited(call, text):
    ws = HyperliquidPublicWebSocketClient(timeout=1.0, base_url="ws://127.0.0.1:9/ws")
    with pytest.raises(ValueError) as info:
        await call(ws)
    assert str(info.value) == text


def test_argument_errors_raise_at_call_time():
    ws = HyperliquidPublicWebSocketClient(timeout=1.0, base_url="ws://127.0.0.1:9/ws")
    with pytest.raises(TypeError):
        ws.subscribe('{"type":"trades","coin":"BTC"}')
    with pytest.raises(ValueError):
        ws.subscribe(b"{")
    with pytest.raises(ValueError):
        ws.post_info(1, "{")
    with pytest.raises(OverflowError):
        ws.post_info(-1, "{}")


def test_argument_list_errors_name_the_method_itself():
    ws = HyperliquidPrivateWebSocketClient(USER, timeout=1.0, base_url="ws://127.0.0.1:9/ws")
    for name in ("subscribe_notifications", "subscribe_web_data3", "subscribe_order_updates", "subscribe_user_events",
                 "subscribe_user_fundings", "subscribe_user_non_funding_ledger_updates",
                 "subscribe_user_twap_slice_fills", "subscribe_user_twap_history", "subscribe_clearinghouse_state",
                 "subscribe_open_orders", "subscribe_twap_states"):
        with pytest.raises(TypeError, match=rf"^{name}\(\) got an unexpected keyword argument 'zz'$"):
            getattr(ws, name)(zz=1)


async def test_private_streams_and_posted_actions(hl_sim):
    ws = HyperliquidPrivateWebSocketClient(USER, timeout=2.0, base_url=hl_sim.ws_url)
    await ws.connect()
    u = USER.lower()
    await ws.subscribe_notifications()
    await ws.subscribe_web_data3()
    await ws.subscribe_clearinghouse_state(dex="xyz")
    await ws.subscribe_open_orders()
    await ws.subscribe_order_updates()
    await ws.subscribe_user_events()
    await ws.subscribe_user_fills()
    await ws.subscribe_user_fills(aggregate_by_time=True)
    await ws.subscribe_user_fundings()
    await ws.subscribe_user_non_funding_ledger_updates()
    await ws.subscribe_twap_states()
    await ws.subscribe_user_twap_slice_fills()
    await ws.subscribe_user_twap_history()
    await ws.subscribe_active_asset_data("eth-usd-swap")
    await ws.subscribe_user_subscription("webData2", dex="abc")
    await ws.unsubscribe_user_subscription("webData2")
    envelope = HyperliquidPrivateWebSocketClient.sign_order(ORDERS, "na", 1700000000000, KEY)
    await ws.post_action(9, envelope)
    subs = [json.loads(f) for f in hl_sim.wait_frames(17)]
    assert [s["subscription"] for s in subs[:16]] == [
        {"type": "notification", "user": u},
        {"type": "webData3", "user": u},
        {"type": "clearinghouseState", "user": u, "dex": "xyz"},
        {"type": "openOrders", "user": u},
        {"type": "orderUpdates", "user": u},
        {"type": "userEvents", "user": u},
        {"type": "userFills", "user": u},
        {"type": "userFills", "user": u, "aggregateByTime": True},
        {"type": "userFundings", "user": u},
        {"type": "userNonFundingLedgerUpdates", "user": u},
        {"type": "twapStates", "user": u},
        {"type": "userTwapSliceFills", "user": u},
        {"type": "userTwapHistory", "user": u},
        {"type": "activeAssetData", "coin": "ETH", "user": u},
        {"type": "webData2", "user": u, "dex": "abc"},
        {"type": "webData2", "user": u},
    ]
    assert subs[15]["method"] == "unsubscribe"
    assert subs[16] == {"method": "post", "id": 9, "request": {"type": "action", "payload": json.loads(envelope)}}
    with pytest.raises(ValueError, match=r"^Hyperliquid WebSocket: unsupported trading or risk action$"):
        await ws.post_action(1, '{"action":{"type":"usdSend"},"nonce":1,"signature":{"r":"0x1","s":"0x1","v":27}}')
    await ws.close()


async def test_busy_accessors_and_a_cancelled_receive(hl_sim):
    ws = HyperliquidPrivateWebSocketClient(USER, timeout=2.0, base_url=hl_sim.ws_url)
    await ws.connect()
    pending = asyncio.ensure_future(ws.recv())
    await asyncio.sleep(0.1)
    with pytest.raises(RuntimeError, match=r"^Hyperliquid WebSocket client is busy; try again later\.$"):
        ws.user()
    with pytest.raises(TypeError):
        ws.set_product_table("not a table")
    with pytest.raises(RuntimeError, match=r"^Hyperliquid WebSocket client is busy; try again later\.$"):
        ws.set_product_table(ProductTable([]))
    await cancel_and_wait(pending)
    await asyncio.sleep(0.05)
    assert ws.user() == USER.lower()
    hl_sim.push("after")
    assert await ws.recv() == b"after"
    await ws.close()


async def test_reconnect_after_the_host_drops_the_connection(hl_sim):
    ws = HyperliquidPublicWebSocketClient(timeout=2.0, base_url=hl_sim.ws_url)
    await ws.connect()
    await ws.subscribe_trades("BTC")
    assert json.loads(await ws.recv())["channel"] == "subscriptionResponse"
    hl_sim.drop()
    with pytest.raises((RuntimeError, ValueError)):
        await ws.recv()
    await ws.connect()
    await ws.subscribe_trades("ETH")
    assert json.loads(await ws.recv())["data"]["subscription"]["coin"] == "ETH"
    hl_sim.flood(3)
    assert [json.loads(await ws.recv())["data"][0]["tid"] for _ in range(3)] == [0, 1, 2]
    await ws.close()
