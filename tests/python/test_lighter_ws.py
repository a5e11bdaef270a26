import asyncio
import inspect
import json
import math
import re

import pytest

from checks import cancel_and_wait, expect_errors
from conftest import LIGHTER_ACCOUNT, LIGHTER_KEY_3, LIGHTER_KEY_4
from vorn._native import LighterHttpClient, LighterPrivateWebSocketClient, LighterPublicWebSocketClient

BUSY = r"^Lighter WebSocket client is busy; try again later\.$"

# The channels the private class signs a token for, and those it sends without one.
TOKEN_CHANNELS = ["account_tx", "account_all_orders", "account_all_trades", "account_all_positions", "account_all_assets",
                  "account_spot_avg_entry_prices", "pool_data", "pool_info", "notification"]


def public(sim, **kw):
    return LighterPublicWebSocketClient(timeout=kw.pop("timeout", 2.0), base_url=sim.ws_url(), **kw)


def private(sim, key=LIGHTER_KEY_3, key_index=3, **kw):
    return LighterPrivateWebSocketClient(LIGHTER_ACCOUNT, key_index, key, timeout=kw.pop("timeout", 2.0),
                                         ws_base_url=sim.ws_url(), http_base_url=sim.rest_url, **kw)


def sent(sim, n):
    """The first n messages the host received, as JSON."""
    return [json.loads(t) for _, t in sim.wait_frames(n)[:n]]


async def next_of(ws, kind):
    while True:
        msg = json.loads(await ws.recv())
        if msg.get("type") == kind or kind in msg:
            return msg


def test_construction_and_its_refusals():
    assert str(inspect.signature(LighterPublicWebSocketClient)) == "(testnet=False, timeout=10.0, base_url=None, network=None)"
    assert str(inspect.signature(LighterPrivateWebSocketClient)) == (
        "(account_index, api_key_index, api_private_key, testnet=False, timeout=10.0, ws_base_url=None, "
        "http_base_url=None, network=None)")
    LighterPublicWebSocketClient(base_url="ws://127.0.0.1:1/stream", testnet=True, network="moon")
    LighterPublicWebSocketClient(network="robinhood-testnet")
    cases = [
        (lambda: LighterPublicWebSocketClient(network="testnet", testnet=True), ValueError,
         "Lighter network and testnet cannot be specified together."),
        (lambda: LighterPublicWebSocketClient(network="moon", testnet=True), ValueError,
         "Lighter network and testnet cannot be specified together."),
        (lambda: LighterPublicWebSocketClient(network="moon"), ValueError, "unsupported Lighter network: moon"),
        (lambda: LighterPublicWebSocketClient(timeout=0, network="moon"), ValueError,
         "WebSocket timeout must be a positive finite number."),
        (lambda: LighterPublicWebSocketClient(timeout=math.nan), ValueError, "WebSocket timeout must be a positive finite number."),
        (lambda: LighterPublicWebSocketClient(base_url="  "), ValueError, "WebSocket URL must not be empty."),
        (lambda: LighterPrivateWebSocketClient(1, 1, LIGHTER_KEY_3, network="testnet", testnet=True), ValueError,
         "Lighter network and testnet cannot be specified together."),
        (lambda: LighterPrivateWebSocketClient(1, 1, LIGHTER_KEY_3, network="moon", testnet=True), ValueError,
         "unsupported Lighter network: moon"),
        (lambda: LighterPrivateWebSocketClient(1, 1, LIGHTER_KEY_3, timeout=0, network="moon"), ValueError,
         "WebSocket timeout must be a positive finite number."),
        (lambda: LighterPrivateWebSocketClient(1, 255, LIGHTER_KEY_3), ValueError, "Lighter api_key_index must be between 0 and 254"),
        (lambda: LighterPrivateWebSocketClient(1, 1, LIGHTER_KEY_3, ws_base_url=""), ValueError, "WebSocket URL must not be empty."),
        (lambda: LighterPrivateWebSocketClient(-1, 1, LIGHTER_KEY_3), OverflowError, None),
        (lambda: LighterPrivateWebSocketClient.from_env(None), TypeError, None),
    ]
    expect_errors(cases)


def test_private_from_env(monkeypatch):
    for name in ("ACCOUNT_INDEX", "API_KEY_INDEX", "API_PRIVATE_KEY"):
        monkeypatch.delenv("LIGHTER_MAINNET_" + name, raising=False)
    with pytest.raises(ValueError, match="^missing Lighter credential environment variable: LIGHTER_MAINNET_ACCOUNT_INDEX$"):
        LighterPrivateWebSocketClient.from_env()
    monkeypatch.setenv("LIGHTER_MAINNET_ACCOUNT_INDEX", "9")
    monkeypatch.setenv("LIGHTER_MAINNET_API_KEY_INDEX", "3")
    monkeypatch.setenv("LIGHTER_MAINNET_API_PRIVATE_KEY", LIGHTER_KEY_3)
    assert LighterPrivateWebSocketClient.from_env().account_index() == 9


async def test_public_channels(lighter_sim):
    ws = public(lighter_sim)
    with pytest.raises(ValueError, match=r"^WebSocket is not connected; call connect first\.$"):
        await ws.subscribe_ticker(1)
    await ws.connect()
    assert json.loads(await ws.recv()) == {"session_id": "sim", "type": "connected"}
    await ws.subscribe_orderbook(0)
    await ws.subscribe_ticker(1)
    await ws.subscribe_market_stats(2)
    await ws.subscribe_all_market_stats()
    await ws.subscribe_trades(256)
    await ws.subscribe_klines(3, " 1h ")
    await ws.subscribe_mark_price_klines(3, "12h")
    await ws.subscribe_spot_market_stats(2048)
    await ws.subscribe_all_spot_market_stats()
    await ws.subscribe_height()
    await ws.subscribe(" trade/+7 ")
    await ws.unsubscribe("trade/7")
    await ws.ping()
    channels = [(m["type"], m["channel"]) for m in sent(lighter_sim, 12)]
    assert channels == [("subscribe", c) for c in [
        "order_book/0", "ticker/1", "market_stats/2", "market_stats/all", "trade/256", "candle/3/1h",
        "mark_price_candle/3/12h", "spot_market_stats/2048", "spot_market_stats/all", "height", "trade/+7"]] + [
        ("unsubscribe", "trade/7")]
    assert all("auth" not in m for m in sent(lighter_sim, 12))
    assert json.loads(await ws.recv()) == {"type": "subscribed/order_book", "channel": "order_book:0"}
    assert json.loads(await ws.recv()) == {"type": "update/order_book", "channel": "order_book:0", "n": 0}
    await ws.close()


@pytest.mark.parametrize("call, text", [
    (lambda ws: ws.subscribe_orderbook(255), "unsupported Lighter WebSocket channel: order_book/255"),
    (lambda ws: ws.subscribe_klines(1, "2h"), "unsupported Lighter candle resolution: 2h"),
    (lambda ws: ws.subscribe("Trade/1"), "unsupported Lighter WebSocket channel: Trade/1"),
    (lambda ws: ws.subscribe("   "), "Lighter WebSocket channel must not be empty."),
])
async def test_public_refusals_send_nothing(lighter_sim, call, text):
    ws = public(lighter_sim)
    await ws.connect()
    with pytest.raises(ValueError, match="^" + re.escape(text) + "$"):
        await call(ws)
    await ws.close()
    assert lighter_sim.frames == []


def test_argument_conversion_refusals_at_the_call():
    ws = LighterPublicWebSocketClient()
    with pytest.raises(OverflowError):
        ws.subscribe_orderbook(-1)
    with pytest.raises(TypeError):
        ws.subscribe_klines(1, 5)
    priv = LighterPrivateWebSocketClient(LIGHTER_ACCOUNT, 3, LIGHTER_KEY_3)
    with pytest.raises(TypeError):
        priv.send_tx_batch("1", "[14]", ["{}"])
    with pytest.raises(TypeError):
        priv.send_tx_batch("1", [14], "x")


async def test_private_channels_carry_fresh_tokens_where_they_belong(lighter_sim):
    ws = private(lighter_sim)
    assert ws.account_index() == LIGHTER_ACCOUNT
    await ws.connect()
    await ws.subscribe_account_all()
    await ws.subscribe_user_stats()
    for name in ["account_tx", "account_all_orders", "account_all_trades", "account_all_positions", "account_all_assets",
                 "account_spot_avg_entry_prices", "pool_data", "pool_info", "notifications"]:
        await getattr(ws, "subscribe_" + name)()
    await ws.subscribe_account_market(1)
    await ws.subscribe_account_orders(2)
    await ws.subscribe_rfq()
    await ws.subscribe_authenticated("height")
    await ws.subscribe("account_all/9", auth=" mine ")
    msgs = sent(lighter_sim, 16)
    channels = [m["channel"] for m in msgs]
    assert channels == [f"{c}/{LIGHTER_ACCOUNT}" for c in ["account_all", "user_stats"] + TOKEN_CHANNELS] + [
        "account_market/1/5", "account_orders/2/5", "rfq", "height", "account_all/9"]
    assert [("auth" in m) for m in msgs] == [False, False] + [True] * 14
    tokens = [m["auth"] for m in msgs[2:15]]
    assert len(set(tokens)) == len(tokens)  # a new token for every subscription
    assert all(lighter_sim.token_ok(t, LIGHTER_ACCOUNT) for t in tokens[:3])
    assert msgs[15]["auth"] == "mine"
    # The host accepted the signed subscriptions.
    acks = [json.loads(await ws.recv()) for _ in range(8)]
    assert {"type": "subscribed/account_tx", "channel": f"account_tx:{LIGHTER_ACCOUNT}"} in acks
    await ws.close()


async def test_refused_token_and_channel_errors(lighter_sim):
    ws = private(lighter_sim, key=LIGHTER_KEY_4)  # a key the account does not hold for index 3
    await ws.connect()
    await ws.subscribe_account_tx()
    assert await next_of(ws, "error") == {"error": {"code": 20001, "message": "invalid auth token"}}
    count = len(lighter_sim.frames)
    with pytest.raises(ValueError, match="^unsupported Lighter WebSocket channel: account_market/255/5$"):
        await ws.subscribe_account_market(255)
    with pytest.raises(ValueError, match=r"^Lighter WebSocket auth token must not be empty\.$"):
        await ws.subscribe("account_tx/5", auth="   ")
    assert len(lighter_sim.frames) == count
    await ws.close()
    with pytest.raises(ValueError, match=r"^WebSocket is not connected; call connect first\.$"):
        await ws.subscribe_account_tx()


async def test_transactions_over_the_socket(lighter_sim):
    http = LighterHttpClient(base_url=lighter_sim.rest_url, account_index=LIGHTER_ACCOUNT, api_key_index=3,
                             api_private_key=LIGHTER_KEY_3, chain_id=304)
    first = http.sign_request("sign_cancel_order", [("market_index", "1"), ("order_index", "5"), ("nonce", "11")])
    second = http.sign_request("sign_update_leverage", [("market_index", "1"), ("fraction", "500"), ("margin_mode", "0"),
                                                         ("nonce", "12")])
    ws = private(lighter_sim)
    await ws.connect()
    await ws.send_tx(" r1 ", first[0], first[1])
    await ws.send_tx_batch("r2", [first[0], second[0]], [first[1], second[1]])
    single, batch = sent(lighter_sim, 2)
    assert single == {"type": "jsonapi/sendtx", "data": {"id": " r1 ", "tx_type": 15, "tx_info": json.loads(first[1])}}
    assert batch["type"] == "jsonapi/sendtxbatch"
    assert json.loads(batch["data"]["tx_types"]) == [15, 20]
    assert json.loads(batch["data"]["tx_infos"]) == [first[1], second[1]]
    assert (await next_of(ws, "jsonapi/sendtx"))["data"]["code"] == 200
    assert (await next_of(ws, "jsonapi/sendtxbatch"))["data"]["code"] == [200, 200]
    other = LighterHttpClient(base_url=lighter_sim.rest_url, account_index=7, api_key_index=3,
                              api_private_key=LIGHTER_KEY_3, chain_id=304)
    foreign = other.sign_request("sign_cancel_order", [("market_index", "1"), ("order_index", "5"), ("nonce", "1")])
    cases = [
        (ws.send_tx("1", 12, first[1]), "Lighter WebSocket: unsupported trading or risk transaction type"),
        (ws.send_tx("1", 15, foreign[1]), "Lighter WebSocket: transaction AccountIndex differs from WebSocket account"),
        (ws.send_tx("  ", 15, first[1]), "Lighter WebSocket: request id must not be empty"),
        (ws.send_tx_batch("1", [], []), "Lighter WebSocket: batch requires an id and 1..15 matching tx_types and tx_infos"),
        (ws.send_tx_batch("1", [15, 15], [first[1], foreign[1]]),
         "Lighter WebSocket: transaction AccountIndex differs from WebSocket account"),
    ]
    for awaitable, text in cases:
        with pytest.raises(ValueError, match="^" + re.escape(text) + "$"):
            await awaitable
    assert len(lighter_sim.frames) == 2
    await ws.close()


async def test_sync_methods_are_busy_while_a_receive_waits(lighter_sim):
    ws = private(lighter_sim)
    await ws.connect()
    assert json.loads(await ws.recv())["type"] == "connected"
    pending = asyncio.ensure_future(ws.recv())
    await asyncio.sleep(0.1)
    with pytest.raises(RuntimeError, match=BUSY):
        ws.account_index()
    with pytest.raises(RuntimeError, match=BUSY):
        ws.create_auth_token()
    lighter_sim.push('{"type":"update/height","height":1}')
    assert await pending == b'{"type":"update/height","height":1}'
    a, b = ws.create_auth_token(), ws.create_auth_token(deadline=60, api_key_index=3)
    assert a != b and lighter_sim.token_ok(a, LIGHTER_ACCOUNT) and lighter_sim.token_ok(b, LIGHTER_ACCOUNT)
    with pytest.raises(ValueError, match="^Lighter auth deadline must be between 1 and 28800 seconds$"):
        ws.create_auth_token(deadline=0)
    await ws.close()


async def test_receive_time_out_cancel_drop_and_reconnect(lighter_sim):
    ws = public(lighter_sim, timeout=0.5)
    await ws.connect()
    assert json.loads(await ws.recv())["type"] == "connected"
    with pytest.raises(RuntimeError, match=r"^request transport failed: WebSocket receive timed out\.$"):
        await ws.recv()
    # A cancelled receive leaves the socket usable.
    pending = asyncio.ensure_future(ws.recv())
    await asyncio.sleep(0.05)
    queued = asyncio.ensure_future(ws.subscribe_trades(1))  # waits for the receive: never fails as busy
    await asyncio.sleep(0.05)
    await cancel_and_wait(pending)
    await queued
    assert json.loads(await ws.recv())["type"] == "subscribed/trade"
    # The host drops the connection; a new connect opens a new one.
    lighter_sim.drop_after_subscribe = True
    await ws.subscribe_ticker(2)
    with pytest.raises((RuntimeError, ValueError)) as info:
        for _ in range(3):
            await ws.recv()
    assert str(info.value) in ("request transport failed: WebSocket connection closed.",
                               "WebSocket is not connected; call connect first.")
    lighter_sim.drop_after_subscribe = False
    await ws.connect()
    assert json.loads(await ws.recv())["type"] == "connected"
    await ws.subscribe_height()
    assert json.loads(await ws.recv())["type"] == "subscribed/height"
    assert lighter_sim.paths == ["/stream", "/stream"]
    await ws.close()
